// The fixture the editor's tests share: an editor on a processor of its own, and an empty folder
// for a drum library the tests that need one fill. Its tests are spread over the files that
// check one side of the editor each (layout, controls, exports, paint), under the one suite name.

#pragma once

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace garvo::test
{
// Message thread, as every test is.
class EditorTest : public ::testing::Test
{
protected:
    void loadLibrary()
    {
        test::writeDrumTree(library.get(), "Amapiano", {{Element::Kick, 2}});
        ASSERT_GT(processor.getKit().loadGenreDrumTree(library.get()), 0);
    }

    GarvoRhythmProcessor processor;
    GarvoRhythmEditor editor{processor};
    test::ScopedTempFolder library{"garvo-editor-library"};
};
} // namespace garvo::test
