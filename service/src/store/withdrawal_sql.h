// The withdrawal ends as SQL, for the stores only: a treatment `t` of the medicine `m` ends its milk or
// meat withdrawal on its day plus the medicine's days (a medicine with 0 days has no end), and an
// animal `a` is in withdrawal while :today is not after the latest of its ends. Macros, so that every
// statement stays one constant text; the dialects differ in day arithmetic only.
#pragma once

#define KORAVEL_MILK_DAYS "m.milk_withdrawal_days"
#define KORAVEL_MEAT_DAYS "m.meat_withdrawal_days"
#define KORAVEL_MILK_END_SQLITE "date(t.treatment_date, printf('+%d days', m.milk_withdrawal_days))"
#define KORAVEL_MEAT_END_SQLITE "date(t.treatment_date, printf('+%d days', m.meat_withdrawal_days))"
#define KORAVEL_MILK_END_PG "(t.treatment_date + m.milk_withdrawal_days)"
#define KORAVEL_MEAT_END_PG "(t.treatment_date + m.meat_withdrawal_days)"

// A treatment's own end, null for 0 days.
#define KORAVEL_TREATMENT_END(DAYS, END) "(CASE WHEN " DAYS " > 0 THEN " END " END)"
#define KORAVEL_TREATMENT_ENDS_SQLITE                                                                                  \
    KORAVEL_TREATMENT_END(KORAVEL_MILK_DAYS, KORAVEL_MILK_END_SQLITE)                                                  \
    ", " KORAVEL_TREATMENT_END(KORAVEL_MEAT_DAYS, KORAVEL_MEAT_END_SQLITE)
#define KORAVEL_TREATMENT_ENDS_PG                                                                                      \
    KORAVEL_TREATMENT_END(KORAVEL_MILK_DAYS, KORAVEL_MILK_END_PG)                                                      \
    ", " KORAVEL_TREATMENT_END(KORAVEL_MEAT_DAYS, KORAVEL_MEAT_END_PG)

// The animal's latest end when it is today or later, else null.
#define KORAVEL_ANIMAL_UNTIL(DAYS, END)                                                                                \
    "(SELECT max(" END ") FROM treatments t JOIN medicines m ON m.id = t.medicine_id "                                 \
    "WHERE t.animal_id = a.id AND " DAYS " > 0 AND " END " >= :today)"
#define KORAVEL_MILK_UNTIL_SQLITE KORAVEL_ANIMAL_UNTIL(KORAVEL_MILK_DAYS, KORAVEL_MILK_END_SQLITE)
#define KORAVEL_MEAT_UNTIL_SQLITE KORAVEL_ANIMAL_UNTIL(KORAVEL_MEAT_DAYS, KORAVEL_MEAT_END_SQLITE)
#define KORAVEL_MILK_UNTIL_PG KORAVEL_ANIMAL_UNTIL(KORAVEL_MILK_DAYS, KORAVEL_MILK_END_PG)
#define KORAVEL_MEAT_UNTIL_PG KORAVEL_ANIMAL_UNTIL(KORAVEL_MEAT_DAYS, KORAVEL_MEAT_END_PG)

// :withdrawal is null (no filter), 'milk', 'meat' or 'any': living animals in such a withdrawal today.
#define KORAVEL_IN_WITHDRAWAL(MILK_END, MEAT_END)                                                                      \
    "(CAST(:withdrawal AS text) IS NULL OR (a.status = 'ALIVE' AND EXISTS (SELECT 1 FROM treatments t "                \
    "JOIN medicines m ON m.id = t.medicine_id WHERE t.animal_id = a.id AND "                                           \
    "((:withdrawal <> 'meat' AND " KORAVEL_MILK_DAYS " > 0 AND " MILK_END " >= :today) OR "                            \
    "(:withdrawal <> 'milk' AND " KORAVEL_MEAT_DAYS " > 0 AND " MEAT_END " >= :today)))))"
#define KORAVEL_IN_WITHDRAWAL_SQLITE KORAVEL_IN_WITHDRAWAL(KORAVEL_MILK_END_SQLITE, KORAVEL_MEAT_END_SQLITE)
#define KORAVEL_IN_WITHDRAWAL_PG KORAVEL_IN_WITHDRAWAL(KORAVEL_MILK_END_PG, KORAVEL_MEAT_END_PG)
