#pragma once
// The table that says which screen each part of the home shell shows. Later features plug their
// screens in here (one line each in defaultShellDestinations()), never in the shell's internals.
// A slot left empty shows an EmptyState until its screen exists.
#include <QWidget>
#include <array>
#include <functional>
#include <map>

namespace koravel {

class ApiClient;
class NotificationsHub;

// What a screen opened from the shell is given.
struct ShellContext {
    ApiClient& api;
    NotificationsHub& notifications;
    std::function<void()> logout;           // the root's end of session (sign-out)
    std::function<void()> startGuidedTour;  // the shell's guided tour
};

using ShellScreenFactory = std::function<QWidget*(ShellContext& context)>;

// The destinations with a screen of their own; the fourth, the More tab, belongs to the shell.
enum class ShellTab { Animals = 0, Finance = 1, Reports = 2 };

// The pages the More tab pushes over the shell.
enum class ShellPage { MilkEntry, VaccineTypes, VitaminTypes, Notifications, Help, DeleteAccount };

struct ShellDestinations {
    std::array<ShellScreenFactory, 3> tabs;  // by ShellTab
    std::map<ShellPage, ShellScreenFactory> pages;
    ShellScreenFactory moreTabAction;  // the More tab's title-bar action (the bell)

    ShellDestinations& withTab(ShellTab tab, ShellScreenFactory factory);
    ShellDestinations& withPage(ShellPage page, ShellScreenFactory factory);
};

// The screens the app ships with.
ShellDestinations defaultShellDestinations();

}  // namespace koravel
