// What the script tests share: a probe node that records its triggers, dump helpers and a game
// module with the script factories registered.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/file_sources.h"
#include "game/script/core_nodes.h"
#include "game/script/script_loader.h"
#include "game/script/serializer.h"
#include "game/script/trigger.h"
#include "game/world/game_entity.h"
#include "tests/game/world/game_fixture.h"
#include "tests/support/temp_folder.h"

namespace scripttest {

inline std::vector<int32_t>& ProbeLog() {
    static std::vector<int32_t> log;
    return log;
}

// Records (its handle) each trigger, then fires its links; onTrigger runs after the record.
class Probe : public vzTrigger {
    VZ_CLASS(Probe, vzTrigger, kProbeName)
public:
    static constexpr vzRegName kProbeName = MakeRegName("vzTestProbe");
    Probe() { VZ_ON(msg::vzGetTriggerTarget, OnGetTarget); }
    void Trigger(int32_t activator) override {
        ProbeLog().push_back(id);
        lastActivator = activator;
        ++triggers;
        if (onTrigger) onTrigger(*this);
        FireLinksFrom(activator);
    }
    void OnGetTarget(void* payload) {
        auto* out = static_cast<std::vector<int32_t>*>(payload);
        out->insert(out->end(), entities.begin(), entities.end());
    }
    void SaveFields(vzSerialWriter& w) override { w.WriteInt(tag); }
    void LoadFields(vzSerialReader& r) override { tag = r.ReadInt(); }

    int32_t tag = 0;
    int32_t triggers = 0;
    int32_t lastActivator = -1;
    std::vector<int32_t> entities;
    std::function<void(Probe&)> onTrigger;
};

// A probe fired in the second pass; counts how often it was asked.
class DelayedProbe : public Probe {
    VZ_CLASS(DelayedProbe, Probe, kDelayedProbeName)
public:
    static constexpr vzRegName kDelayedProbeName = MakeRegName("vzTestDelayedProbe");
    DelayedProbe() { VZ_ON(msg::vzTriggerDelay, OnDelay); }
    void OnDelay() { ++delayAsks; }
    int32_t delayAsks = 0;
};

inline const vzNodeFactoryOf<Probe>& ProbeFactory() {
    static const vzNodeFactoryOf<Probe> factory;
    return factory;
}

// A scene with ids from 1 upwards.
class TestScene : public vzScene {
public:
    TestScene() { idCounter = 1; }
    ~TestScene() override {
        while (!Objects().empty()) Delete(Objects().begin()->second);
    }
    int32_t NewId() override { return idCounter++; }
};

template <class Node>
Node* Make(vzScene& scene) {
    auto* node = new Node();
    scene.Add(node);
    return node;
}

// Little-endian dump bytes.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& I(int32_t v) {
        for (int s = 0; s < 32; s += 8) data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
        return *this;
    }
    Bytes& U(uint32_t v) { return I(static_cast<int32_t>(v)); }
    Bytes& B(uint8_t v) {
        data.push_back(v);
        return *this;
    }
    Bytes& F(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return U(bits);
    }
    Bytes& S(const std::string& s) {
        I(static_cast<int32_t>(s.size()));
        for (char c : s) data.push_back(static_cast<uint8_t>(c));
        return *this;
    }
    Bytes& Header(int32_t roots, int32_t dv = 40) {
        data.insert(data.end(), {'V', 'Z', '2'});
        return I(0).I(5).I(dv).I(roots);
    }
    // An empty trigger part (box, no links) or one with a link count to follow.
    Bytes& T(int32_t links = 0) { return I(0).I(0).I(0).I(0).I(links); }
};

inline void ReadBytes(vzScene& scene, const std::vector<uint8_t>& bytes, std::vector<int32_t>& roots,
                      bool full = true) {
    vzSerialReader reader(&scene, full);
    AddAllFactories(reader);
    reader.AddFactory(&ProbeFactory());
    reader.ReadDump(bytes, u"test", roots);
}

// Reads a dump of one root and hands out that root as a Node: null (and a failure when the dump
// holds another number of roots) when there is none of the kind.
template <class Node>
Node* ReadOneRoot(vzScene& scene, const std::vector<uint8_t>& bytes, bool full = true) {
    std::vector<int32_t> roots;
    ReadBytes(scene, bytes, roots, full);
    EXPECT_EQ(roots.size(), 1u);
    return roots.size() == 1u ? dynamic_cast<Node*>(scene.Find(roots[0])) : nullptr;
}

// A game module that plays missions written into a folder of the test's own (read before the demo
// data), with helpers that find the loaded nodes, fire them, ask their trigger targets and step
// the game 75 times a second.
class MissionFolderTest : public gametest::GameTest {
protected:
    // The folder (with its "Scripts") as the first file source, then the demo data's folder.
    void ReadFolderThenDemoData() {
        std::filesystem::create_directories(folder / "Scripts");
        FileSources::Instance().Reset(folder.Path());
        FileSources::Instance().Append(std::make_unique<vzDirectorySource>(QZ_DEMO_DATA));
    }
    // Writes the graph under "Scripts\<name>.vzScript", loads it through a script game and starts
    // it (the roots fire).
    vzScriptGame* Play(TestScene& scene, int32_t root, const std::string& name) {
        Write(scene, root, name);
        auto* entity = new vzScriptGame(WideFromNarrow(("Scripts\\" + name + ".vzScript").c_str()));
        game->container->Add(entity);
        game->scriptGame = entity;
        entity->LoadScript(entity->restartPath);
        BeforeStart();
        entity->Start();
        return entity;
    }
    // Runs once the script is loaded, before its roots fire (the game entity made its camera).
    virtual void BeforeStart() {}
    void Write(TestScene& scene, int32_t root, const std::string& name) {
        vzSerialWriter writer(&scene);
        writer.WriteDump({root});
        std::ofstream out(folder / ("Scripts/" + name + ".vzScript"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(writer.bytes.data()),
                  static_cast<std::streamsize>(writer.bytes.size()));
    }
    // The loaded nodes of a class, in handle order.
    template <class Node>
    std::vector<Node*> All() const {
        std::vector<Node*> out;
        for (const auto& [key, object] : game->container->Objects())
            if (auto* node = dynamic_cast<Node*>(object)) out.push_back(node);
        return out;
    }
    template <class Node>
    Node* One() const {
        std::vector<Node*> all = All<Node>();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? nullptr : all[0];
    }
    void Fire(vzObject* node, int32_t activator = 0) {
        node->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    }
    // What the node names as its trigger targets now.
    std::vector<int32_t> Targets(vzObject* node) {
        std::vector<int32_t> out;
        SendGetTriggerTarget(game->container.get(), node->id, out);
        return out;
    }
    void Run(float seconds) {
        const int32_t frames = static_cast<int32_t>(seconds * 75.0f + 0.5f);
        for (int32_t i = 0; i < frames; ++i) RunFrame(1.0f / 75.0f);
    }

    TempFolder folder;
};

}  // namespace scripttest
