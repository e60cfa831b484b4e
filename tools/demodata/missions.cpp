// The demo missions ("Scripts\*.vzScript"): node graphs built in memory and written with the
// game's own dump writer.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "game/script/core_nodes.h"
#include "game/script/serializer.h"
#include "tools/demodata/demo_set.h"

namespace demodata {

namespace {

// A scene that numbers its nodes from 1 and deletes them at the end.
class MissionScene : public vzScene {
public:
    MissionScene() { idCounter = 1; }
    ~MissionScene() override {
        while (!Objects().empty()) Delete(Objects().begin()->second);
    }
    int32_t NewId() override { return idCounter++; }

    template <class Node>
    Node* Make() {
        auto* node = new Node();
        Add(node);
        return node;
    }
};

vzStartTrigger* MakeRoot(MissionScene& scene, const char16_t* internalName) {
    auto* root = scene.Make<vzStartTrigger>();
    root->allowStart = 1;
    root->internalName = internalName;
    // The reward a finished mission books; a story profile with no cash left ends the game.
    root->money = 100;
    return root;
}

// Where the mission editor shows a node: its editor box (left, top, right, bottom).
template <class Node>
void Place(Node* node, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    node->editorBox[0] = left;
    node->editorBox[1] = top;
    node->editorBox[2] = right;
    node->editorBox[3] = bottom;
}

void Save(MissionScene& scene, const vzStartTrigger* root, const std::string& file, Output& out) {
    vzSerialWriter writer(&scene);
    writer.WriteDump({root->id});
    vzFileWriter w(WideFromNarrow(file.c_str()));
    if (!w.IsOpen()) {
        out.errors.push_back("cannot write " + file);
        return;
    }
    w.Write(writer.bytes.data(), static_cast<int32_t>(writer.bytes.size()));
}

// What "-TEST" loads: a timed goal. stand-in: the car and its human driver at the demo city's
// start helper join the root's links once the vehicle and driver nodes are registered.
void WriteAutoload(Output& out) {
    MissionScene scene;
    vzStartTrigger* root = MakeRoot(scene, u"Autoload");
    auto* goal = scene.Make<vzTimeTrigger>();
    goal->duration = 60.0f;
    auto* done = scene.Make<vzDummyTrigger>();
    goal->links = {done->id};
    root->links = {goal->id};
    Place(root, 100, 100, 220, 160);
    Place(goal, 300, 100, 450, 137);
    Place(done, 500, 100, 650, 137);
    Save(scene, root, "Scripts/Autoload.vzScript", out);
}

// A volume at the origin whose entries are counted: the third entry fires the goal relay; a
// reset node and a repeating ten-second timer start the count again.
void WriteVolumeMission(Output& out) {
    MissionScene scene;
    vzStartTrigger* root = MakeRoot(scene, u"VolumeDemo");
    auto* volume = scene.Make<vzVolumeTrigger>();
    volume->radius = 15.0f;
    volume->autoDestroy = 0;
    auto* entered = scene.Make<vzEnterEvent>();
    auto* left = scene.Make<vzLeaveEvent>();
    auto* counter = scene.Make<vzCountTrigger>();
    counter->maxCount = 3;
    counter->mode = vzCountTrigger::GreaterEqual;
    counter->initialCount = 1;
    auto* goal = scene.Make<vzDummyTrigger>();
    auto* timer = scene.Make<vzTimeTrigger>();
    timer->duration = 10.0f;
    auto* reset = scene.Make<vzResetTrigger>();
    volume->enterLinks = {entered->id};
    volume->leaveLinks = {left->id};
    entered->links = {counter->id};
    counter->links = {goal->id};
    reset->links = {counter->id};
    timer->links = {reset->id, timer->id};
    root->links = {volume->id, timer->id};
    Place(root, 100, 100, 220, 160);
    Place(volume, 300, 60, 450, 97);
    Place(entered, 500, 20, 650, 57);
    Place(left, 500, 100, 650, 137);
    Place(counter, 700, 20, 850, 57);
    Place(goal, 900, 20, 1050, 57);
    Place(timer, 300, 200, 450, 237);
    Place(reset, 500, 200, 650, 237);
    Save(scene, root, "Scripts/VolumeDemo.vzScript", out);
}

}  // namespace

void WriteMissions(Output& out) {
    if (mkdir("Scripts", 0755) != 0 && errno != EEXIST) {
        out.errors.push_back("cannot make folder Scripts");
        return;
    }
    WriteAutoload(out);
    WriteVolumeMission(out);
}

}  // namespace demodata
