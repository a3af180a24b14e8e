// Every help context the sequencer opens is answered by a topic of the real
// manual, and no context is claimed by two topics.

#include "platform/help.h"
#include "sequencer/model/ask_time_dialog.h"
#include "sequencer/program/event_list_dialog.h"
#include "sequencer/program/program.h"
#include "sequencer/program/song_commands.h"
#include "sequencer/program/step_record.h"
#include "sequencer/program/track_settings_dialog.h"
#include "sequencer/transport/event_filter.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>

namespace sequencer {
namespace {

std::string fileOf(const platform::HelpTopic* topic) {
    return topic == nullptr ? std::string("(none)")
                            : std::filesystem::path(topic->path).filename().string();
}

// Every help context the sequencer opens, by the constant that holds it.
TEST(SequencerManual, EveryContextTheSequencerUsesHasItsTopic) {
    platform::HelpManual manual;
    ASSERT_TRUE(manual.load(SONAVEL_TEST_MANUAL_DIR));
    struct Row {
        const char* constant;
        int context;
    } rows[] = {
        {"kHelpIndexContext", sequencer::kHelpIndexContext},
        {"kFileHelpContext", sequencer::kFileHelpContext},
        {"kTrackHelpContext", sequencer::kTrackHelpContext},
        {"TrackSettingsDialog::kHelpContext", sequencer::TrackSettingsDialog::kHelpContext},
        {"kEditHelpContext", sequencer::kEditHelpContext},
        {"kTimeHelpContext", sequencer::kTimeHelpContext},
        {"kAskTimeHelpContext", sequencer::kAskTimeHelpContext},
        {"kTempoHelpContext", sequencer::kTempoHelpContext},
        {"kStepRecordHelpContext", sequencer::kStepRecordHelpContext},
        {"kMapHelpContext", sequencer::kMapHelpContext},
        {"EventFilterDialog::kHelpContext", sequencer::EventFilterDialog::kHelpContext},
        {"EventDialog::kHelpContext", sequencer::EventDialog::kHelpContext},
        {"kHelpOnHelpContext", sequencer::kHelpOnHelpContext},
    };
    for (const Row& row : rows) {
        const platform::HelpTopic* topic = manual.find(sequencer::kManualFile, row.context);
        EXPECT_NE(topic, nullptr) << row.constant << " = " << row.context << " has no topic";
    }
    EXPECT_NE(manual.contents(), nullptr);
    EXPECT_EQ(sequencer::kHelpOnHelpContext, platform::kHelpOnHelpContext);

    // No context is claimed by two topics, so each opens one place.
    std::map<std::pair<std::string, int>, std::string> owners;
    for (const platform::HelpTopic& topic : manual.topics()) {
        for (const auto& context : topic.contexts) {
            const auto [it, added] = owners.emplace(context, fileOf(&topic));
            EXPECT_TRUE(added) << context.second << " is in " << it->second << " and "
                               << fileOf(&topic);
        }
    }
}

} // namespace
} // namespace sequencer
