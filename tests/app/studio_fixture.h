#pragma once
// Test support: the program as main builds it, with a fresh per-user
// configuration, its start-up screens dismissed, and designs made as File >
// New makes them from the wizard's settings for a shipped chip.

#include "app/child_frame.h"
#include "app/main_frame.h"
#include "app/startup.h"
#include "platform/recorders.h"
#include "tests/app/start_screens.h"
#include "tests/common/design_fixture.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A fresh per-user configuration for each test.
struct FreshConfig {
    FreshConfig() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings("Quillon", "CVN QEL Design Studio").clear();
    }
    QTemporaryDir dir;
};

struct StudioFixture : ::testing::Test {
    void StartProgram() {
        ASSERT_TRUE(studio.Start(StudioCommandLine{false, {}}, &box, 0));
        // The start-up dialog is queued without the splash; the test drives
        // the program itself and cancels it once it runs.
        EXPECT_TRUE(DismissStartScreens());
    }
    // File > New with the wizard's settings for a shipped chip.
    CChildFrame* NewDesign(const DesignSpec& spec = DesignSpec{}) {
        return studio.Frame()->NewDesign(SettingsFor(spec));
    }
    // Closes every window of a saved design, so that its file opens afresh:
    // opening a file that is open only shows its window again.
    static void CloseDesign(CChildFrame* child) {
        ASSERT_TRUE(child->CloseDesign());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    FreshConfig config;
    RecordingMessageBox box;
    Studio studio;
};
