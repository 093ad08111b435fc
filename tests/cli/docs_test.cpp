// The manual page and the bash completion keep up with the commands.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "cli_harness.h"

namespace {

using namespace velk::clitest;
using velk::testing::ChildProcess;

// A file that cannot be opened gives an empty string and no error, so callers have to check for
// that.
std::string fileText(const char *path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(VelkctlDocs, TheManualPageDescribesEveryCommand) {
    const std::string page = fileText(VELKCTL_MAN_SOURCE);
    ASSERT_FALSE(page.empty());
    // A command has to start a line and be enclosed in asterisks. The closing one keeps a longer
    // entry such as *events drain* from counting for a shorter command that is its beginning.
    for (const std::string &command : velk::cli::commandPaths())
        EXPECT_NE(page.find("\n*" + command + "*"), std::string::npos) << command;
}

// What bash offers after the words typed so far (the last one being
// completed), with the completion loaded as bash-completion loads it.
std::vector<std::string> offered(const std::string &typed) {
    if (std::string(BASH_COMPLETION_SCRIPT).empty()) return {"<bash-completion is not installed>"};
    // Sets by hand the variables bash fills in during completion. read drops a trailing space, so
    // an empty word is added for it: "velkctl events " becomes three words with index 2 being
    // completed. The final true keeps the chain going when there is no such space.
    const std::string script = "source " BASH_COMPLETION_SCRIPT " && source " VELKCTL_COMPLETION
                               " && COMP_LINE=\"$1\" && COMP_POINT=${#COMP_LINE} && read -ra COMP_WORDS <<<\"$1\""
                               " && { [[ $1 == *' ' ]] && COMP_WORDS+=(''); true; }"
                               " && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _velkctl"
                               " && printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
    // The word bash after the script becomes $0 and the typed text $1, so the text is handed over
    // as data and not parsed as part of the script.
    ChildProcess bash({"/bin/bash", "--norc", "-c", script, "bash", typed});
    EXPECT_EQ(bash.exitWithin(kPatience), 0) << bash.err();
    std::vector<std::string> words;
    std::istringstream lines(bash.out());
    // With nothing to offer, printf still writes one blank line. Skipping blanks turns that into
    // an empty list.
    for (std::string word; std::getline(lines, word);)
        if (!word.empty()) words.push_back(word);
    return words;
}

using Words = std::vector<std::string>;

// The lists are compared whole and in sorted order, so an option offered for the wrong command
// fails as well. The board other0 is there to be left out after -d.
TEST(VelkctlDocs, BashCompletesCommandsOptionsAndBoards) {
    EmulatorFixture boards(0x9070, "VELKpci0");
    boards.addBoard(0x7100, "velkisa0");
    boards.addBoard(0x7100, "other0");
    const struct {
        std::string typed;
        Words expected;
    } cases[] = {
        {"velkctl ev", {"events"}},
        {"velkctl events ", {"drain", "flush", "simulate", "wait"}},
        {"velkctl --json events drain --",
         {"--count", "--device", "--duration", "--help", "--json", "--realtime", "--version"}},
        {"velkctl events wait --r", {"--realtime"}},
        {"velkctl heartbeat wait --", {"--device", "--help", "--json", "--timeout", "--version"}},
        {"velkctl heartbeat set --type ", {"pulse", "square"}},
        {"velkctl heartbeat set --c", {"--clock"}},
        {"velkctl -d ", {"VELKpci0", "velkisa0"}},
        {"velkctl sync ", {"freewheel", "synchronize"}},
        {"velkctl holdover ", {"measure"}},
        {"velkctl holdover measure --",
         {"--characteristic", "--device", "--duration", "--help", "--json", "--output", "--plot", "--spec",
          "--version"}},
        {"velkctl time set ", {"now"}},
        {"velkctl -d VELKpci0 re", {"reset-firmware"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(offered(c.typed), c.expected);
    }
    // Every command is offered.
    const Words all = offered("velkctl ");
    for (const std::string &command : velk::cli::commandPaths()) {
        // Just the first word is offered at this point, so "events drain" is looked up as events.
        // A command without a space is taken whole.
        const std::string first = command.substr(0, command.find(' '));
        EXPECT_NE(std::find(all.begin(), all.end(), first), all.end()) << first;
    }
}

}  // namespace
