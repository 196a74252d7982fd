/*
 * Holds one shared, changeable set of links per kind, made on first use.
 */
#include "screens/herd_links.h"

namespace koravel {

AnimalDetailLinks& animalDetailLinks()
{
    static AnimalDetailLinks links;
    return links;
}

AnimalListLinks& animalListLinks()
{
    static AnimalListLinks links;
    return links;
}

}  // namespace koravel
