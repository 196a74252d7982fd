#pragma once
// The pages the gallery renders. A file adds its pages with a static GalleryRegistration.
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace koravel::gallery {

inline constexpr int pageWidth = 1100;
inline constexpr int pageHeight = 800;

struct GalleryPage {
    QString name;                     // the PNG file's base name
    std::function<QWidget*()> build;  // a top-level widget; shown at 1100 × 800, then grabbed
    int settleMs = 150;               // how long its timers and answers run before the grab
};

std::vector<GalleryPage>& registeredPages();

struct GalleryRegistration {
    explicit GalleryRegistration(std::vector<GalleryPage> pages);
};

}  // namespace koravel::gallery
