// The editor started alone from the command line, run as the real program: the file it names
// (blanks and all, quoted or not) opens; a file that cannot be opened stops the start with a
// line on the terminal and exit code 1.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "editor/editor_app.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/temp_folder.h"

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace {

// Blanks around the name are dropped but those inside stay, so "  -ME   two  blanks.vzScript  "
// keeps its double blank. A leading quote is removed even when no closing one follows.
TEST(EditorCommandLine, TheFileIsTheWholeRestAfterTheSwitches) {
    struct Case {
        const char16_t* line;
        const char* file;
    } cases[] = {
        {u"-ME", ""},
        {u"-ME Scripts\\One.vzScript", "Scripts\\One.vzScript"},
        {u"-W2 -ME /tmp/my missions/first one.vzScript", "/tmp/my missions/first one.vzScript"},
        {u"-ME \"/tmp/my missions/first one.vzScript\"", "/tmp/my missions/first one.vzScript"},
        {u"  -ME   two  blanks.vzScript  ", "two  blanks.vzScript"},
        {u"-ME \"unclosed quote.vzScript", "unclosed quote.vzScript"},
    };
    for (const Case& c : cases) EXPECT_EQ(CommandLineFile(c.line).toStdString(), c.file) << c.file;
}

// One run of the program: its exit code and what it wrote to stderr.
class ProgramProcess {
public:
    // Starts the program at once and does not wait for it: Wait() or Poll() collects the end. The
    // environment is the test's own with three variables replaced.
    ProgramProcess(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            // The inherited entries are left out because new ones are added below, and a name
            // listed twice would leave it open which value counts.
            if (entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
                entry.rfind("ASAN_OPTIONS=", 0) == 0)
                continue;
            environment.push_back(entry);
        }
        environment.push_back("QT_QPA_PLATFORM=offscreen");
        environment.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
        // The exit code is the program's own, not the leak checker's.
        const char* asan = std::getenv("ASAN_OPTIONS");
        // Options already set are kept and the new one goes last, where it overrides an earlier
        // setting of the same option: "a=1" becomes "a=1:detect_leaks=0".
        environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                              "detect_leaks=0");
        std::vector<char*> env;
        // The pointers lead into the strings, so they are taken only once the vector is complete;
        // a later push_back could move the strings and leave them dangling. The same holds for the
        // arguments below.
        for (std::string& e : environment) env.push_back(e.data());
        env.push_back(nullptr);
        std::vector<std::string> argv{QZ_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        errors_ = folder / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Errors go to a file, which Errors() can read at any time and which, unlike a pipe,
        // cannot fill up and block the program.
        posix_spawn_file_actions_addopen(&actions, 2, errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // The program reads its data from its working directory: the test's folder.
        const std::filesystem::path before = std::filesystem::current_path();
        // The child inherits the working directory at the moment it is spawned, so the test moves
        // there just for the call and goes back.
        std::filesystem::current_path(folder);
        // posix_spawn returns 0 on success and an error number otherwise. It does not search PATH,
        // so QZ_PROGRAM has to be a path.
        spawned_ = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data()) == 0;
        std::filesystem::current_path(before);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ProgramProcess() {
        if (running_) Stop();
    }
    bool Spawned() const { return spawned_; }
    // Waits for the end (a generous bound: a hung program fails the test rather than CI).
    int Wait() {
        // 1200 rounds of 50 ms make about a minute. If the program is still running then, the
        // check fails and the result is -1.
        for (int i = 0; i < 1200 && running_; ++i) {
            if (Poll()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_FALSE(running_) << "the program did not end";
        return code_;
    }
    // True once ended (code_ set).
    bool Poll() {
        // An ended child can be waited for only once, so later calls answer from the stored state.
        if (!running_) return true;
        int status = 0;
        // With WNOHANG the call returns 0 at once while the program is still running.
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        running_ = false;
        // Exit codes reach 255 at most, so adding 1000 keeps a death by signal apart: signal 11
        // gives 1011.
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        return true;
    }
    void Stop() {
        if (!running_) return;
        kill(pid_, SIGKILL);
        int status = 0;
        // Collects the killed child so that no zombie stays behind. The exit code is left at -1.
        waitpid(pid_, &status, 0);
        running_ = false;
    }
    std::string Errors() const {
        std::ifstream in(errors_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    pid_t pid_ = 0;
    bool spawned_ = false;
    bool running_ = true;
    int code_ = -1;
    std::filesystem::path errors_;
};

class EditorProgram : public ::testing::Test {
protected:
    void Copy(const char* demo, const std::string& name) {
        std::filesystem::copy_file(std::string(QZ_DEMO_DATA) + "/Scripts/" + demo, folder / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Reads the settings that the program writes under the XDG_CONFIG_HOME given by
    // ProgramProcess. The text is empty as long as the file does not exist.
    std::string RecentFiles() const {
        std::ifstream in(folder / "config/Orvandel/RelationalEditor.conf");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    TempFolder folder;
};

TEST_F(EditorProgram, AFileThatCannotBeOpenedStopsTheStart) {
    const std::vector<uint8_t> whole = editortest::ReadFile(std::string(QZ_DEMO_DATA) + "/Scripts/Mission01.vzScript");
    // The first half of a real mission: it begins like a valid file and ends too early, unlike the
    // notes, which are no mission from the start.
    folder.Put("cut mission.vzScript", std::string(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
    folder.Put("notes.txt", "not a mission\n");
    struct Case {
        const char* file;
        const char* fault;
    } cases[] = {
        {"no such mission.vzScript", "does not exist"},
        {"cut mission.vzScript", "cut short"},
        {"notes.txt", "not a mission file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder / c.file;
        ProgramProcess program({"-ME", path}, folder.Path());
        ASSERT_TRUE(program.Spawned());
        // The wait comes before the errors are read, so the text is complete.
        EXPECT_EQ(program.Wait(), 1);
        const std::string errors = program.Errors();
        EXPECT_NE(errors.find("cannot open " + path), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.fault), std::string::npos) << errors;
    }
}

TEST_F(EditorProgram, AFileNameWithBlanksOpensQuotedOrNot) {
    Copy("Autoload.vzScript", "my first mission.vzScript");
    const std::string path = folder / "my first mission.vzScript";
    const std::string dir = folder.Path();
    const std::vector<std::vector<std::string>> lines = {
        {"-ME", dir + "/my", "first", "mission.vzScript"},  // as a shell passes it unquoted
        {"-W2", "-ME", "\"" + path + "\""},  // the quotes kept in the line
    };
    for (const std::vector<std::string>& line : lines) {
        SCOPED_TRACE(line.back());
        // Both runs open the same path, so an entry left by the first would make the second look
        // opened.
        std::filesystem::remove_all(folder / "config");
        ProgramProcess program(line, folder.Path());
        ASSERT_TRUE(program.Spawned());
        // The opened file joins the recent files; the editor then runs until it is closed.
        bool opened = false;
        // Polls for up to a minute and gives up early if the program ends, as it does when the
        // file is refused.
        for (int i = 0; i < 1200 && !opened && !program.Poll(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            opened = RecentFiles().find(path) != std::string::npos;
        }
        EXPECT_TRUE(opened) << program.Errors();
        // Appearing in the recent files is not enough: the editor must still be running
        // afterwards, and it is then ended by force.
        EXPECT_FALSE(program.Poll()) << "the editor ended: " << program.Errors();
        program.Stop();
    }
}

}  // namespace
