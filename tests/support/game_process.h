// The real game binary run as a process of its own, for tests that meet the program where the
// player does: on an X server (a virtual one started for the test, or one given), in a working
// folder holding a copy of the demo data and with a settings folder of its own, its keys sent
// through the X server (xdotool's XTEST events, read by SDL like a real keyboard's), its picture
// read back from the X server, its log read from the files it writes.
//
// Needs the programs Xvfb and xdotool, which scripts/deps installs: Available() says whether they
// are there and fails the calling test when they are not, so that a machine set up wrongly never
// reads as passed or skipped. Nothing here links X libraries: the X client library is opened at
// run time for screenshots.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A picture read from the X server: 0xRRGGBB per pixel, rows from the top.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    bool Empty() const { return pixels.empty(); }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Writes an 8-bit RGB PNG (stored, uncompressed); false when the file cannot be written.
    bool SavePng(const std::string& path) const;
};

// A virtual X server (Xvfb) on a display it picks itself, ended with the object.
class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Starts the server with one screen of the size (depth 24); false (and a message in Error())
    // when it does not come up within `timeoutSeconds`.
    bool Start(int width = 800, int height = 600, double timeoutSeconds = 120.0);
    void Stop();
    // ":N" once started.
    const std::string& Name() const { return name_; }
    const std::string& Error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string error_;
};

class GameProcess {
public:
    struct Options {
        std::string binary;  // the game executable (tests use QZ_GAME_BINARY)
        std::string data;  // the built demo data set (tests use QZ_DEMO_DATA); copied per process
        std::vector<std::string> arguments;  // the command line words
        std::string display;  // ":N" of a running X server; empty: start a virtual one
        int screenWidth = 800;  // the virtual server's screen
        int screenHeight = 600;
        std::vector<std::pair<std::string, std::string>> environment;  // added to (or replacing) ours
        // When not empty: the settings file's bytes, put in place before the start (a returning
        // player's profile).
        std::string settingsBytes;
    };

    explicit GameProcess(Options options);
    // Ends the program (if it still runs), its X server (if started here) and removes its folders
    // unless KeepFolders() was called.
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // True when Xvfb and xdotool can be run; otherwise false, and the calling test has failed.
    static bool Available();

    // Prepares the folders (working folder with the data, settings folder), the display, and
    // starts the program. False with a message in Error() when any of it fails.
    bool Start();
    // The program still runs.
    bool Running();
    // Waits for the program to end by itself; its exit code, or -1 when it still runs after the
    // timeout. A program ended by a signal gives 128 + the signal's number.
    int Wait(double timeoutSeconds);
    // Asks the program to end (SIGTERM), kills it after `graceSeconds`; its exit code as Wait.
    int Stop(double graceSeconds = 10.0);
    // The exit code once the program ended, else -1.
    int ExitCode() const { return exitCode_; }

    // Finds the program's top-level window (by its process id) and gives it the keyboard focus.
    bool WaitForWindow(double timeoutSeconds);
    // The X window id ("0" until found).
    const std::string& Window() const { return window_; }

    // Keys by their X key names ("Up", "Return", "Escape", "space", "f", "F1", "ctrl+Up"),
    // sent through the X server's test extension to the focused window.
    bool Key(const std::string& name);  // pressed and released
    bool KeyDown(const std::string& name);
    bool KeyUp(const std::string& name);
    // Moves the pointer to window coordinates and clicks a button (1 left, 3 right).
    bool Click(int x, int y, int button = 1);
    bool MovePointer(int x, int y);
    // Moves the pointer by a distance (relative motion, as a mouse reports it) and clicks where
    // it then is.
    bool MovePointerBy(int dx, int dy);
    bool ClickHere(int button = 1);
    // The game draws its own pointer, moved by the mouse's motion (testsupport::WalkPointerTo
    // walks it to a point at the program's pace): the motion that pushes it into the top-left
    // corner from anywhere on the screen, and the steps from that corner to the window point
    // (without a click).
    bool PushPointerToCorner();
    bool StepPointerFromCorner(int x, int y);
    // Two clicks in quick succession where the pointer is, as a person double-clicks: each button
    // held for `holdSeconds`, the second pressed `gapSeconds` after the first was let go. One
    // xdotool run sends all four: no program start between them stretches the pauses on a busy
    // machine (the X server stamps each as it comes, however long the game's frames are).
    bool DoubleClickHere(int button = 1, double holdSeconds = 0.02, double gapSeconds = 0.03);
    // Types the text as key presses (letters, digits, blanks).
    bool Type(const std::string& text);

    // The program's window as the X server shows it (empty when it cannot be read).
    Screenshot Shot();
    // The whole screen as the X server shows it, every window on it.
    Screenshot ScreenShot() const;
    // The screen's top-level windows (their X ids in decimal, as xdotool writes them), from the
    // bottom of the stack to its top: the last one covers all the others where it stands.
    std::vector<std::string> StackingOrder() const;

    // The program's log: its console file ("Console.RTF" in the working folder) as plain text,
    // one line per log line.
    std::string Log() const;
    // What the program wrote to its standard output and error.
    std::string Output() const;
    // Waits until the log holds the text (true) or the timeout passed (false).
    bool WaitForLog(const std::string& text, double timeoutSeconds);
    // How often the text occurs in the log.
    int CountInLog(const std::string& text) const;

    // The working folder (the data copy) and the settings folder (XDG_DATA_HOME).
    const std::string& WorkFolder() const { return work_; }
    const std::string& SettingsFolder() const { return settings_; }
    // The settings file the program keeps ("<settings>/qz9n/Kelvo.MCS") and its bytes.
    std::string SettingsFile() const;
    std::string SettingsBytes() const;
    // The display the program runs on (":N").
    const std::string& Display() const { return display_; }
    const std::string& Error() const { return error_; }
    // Keeps the folders after the end (to look at them after a failure).
    void KeepFolders() { keep_ = true; }

    // Sleeps; tests wait for the program's clock in real time.
    static void Pause(double seconds);

private:
    bool Tool(const std::vector<std::string>& arguments, std::string* output = nullptr, double timeoutSeconds = 60.0);
    void Reap(bool block);

    Options options_;
    VirtualDisplay ownDisplay_;
    std::string display_;
    std::string root_;  // holds work_ and settings_
    std::string work_;
    std::string settings_;
    std::string window_ = "0";
    std::string error_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
    bool keep_ = false;
};

}  // namespace testsupport
