// The text and screen nodes: vzCreateTextMessage shows a numbered game message (with its spoken
// sound), vzTextNote is a designer's note that only relays, vzHUDLink shows other nodes' status
// texts, marks their entities on the minimap or points the target arrow at the nearest of them,
// vzScreenImage fades a full-screen picture or colour in and out (ducking the sound effects), and
// vzCutSceneBars draws the letterbox bars with the current game message as subtitles. Screen
// drawing is on the 800 x 600 virtual screen, in pass 30 (HUD link, bars) or 31 (screen image).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "game/script/trigger.h"

class vzFont;
class vzShader;
class vzTexture;

// The passes of the screen nodes.
constexpr int32_t kHudPass = 30;
constexpr int32_t kScreenImagePass = 31;

// Breaks a subtitle into lines no wider than maxWidth at blanks: each line is the longest run of
// whole words that fits; a first word that alone is too wide takes the whole rest on its line.
std::vector<vzString> WrapSubtitle(const vzString& text, float maxWidth,
                                   const std::function<float(const vzString&, int32_t, int32_t)>& measure);

// The game fonts the screen nodes draw with (the large HUD font and the subtitle font); the
// engine's default font while the game has none.
vzFont* HudLargeFont();
vzFont* SubtitleFont();

class vzCreateTextMessage : public vzTrigger {
    VZ_CLASS(vzCreateTextMessage, vzTrigger, names::vzCreateTextMessage)
public:
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;

    // Saved, read by nothing in the game.
    vzString iconName;
    int32_t messageKey = 0;
    uint8_t absolute = 1;
};

class vzTextNote : public vzTrigger {
    VZ_CLASS(vzTextNote, vzTrigger, names::vzTextNote)
public:
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override { w.WriteString(text); }
    void LoadFields(vzSerialReader& r) override { text = r.ReadString(); }

    vzString text = u"Text";
};

class vzHUDLink : public vzTrigger {
    VZ_CLASS(vzHUDLink, vzTrigger, names::vzHUDLink)
public:
    enum Mode : int32_t { StatusUpper = 0, StatusLower = 1, Map = 2, Weapon = 3, Arrow = 4 };
    static constexpr int32_t kModes = 5;
    static constexpr int32_t kTextModes = 3;
    // Status texts: their rows and their distance from the right edge.
    static constexpr float kUpperRow = 40.0f;
    static constexpr float kLowerRow = 90.0f;
    static constexpr float kRightMargin = 18.0f;

    // A status text and where it is drawn (right-aligned against the screen's right edge).
    struct StatusText {
        vzString text;
        vzVec2 position;
    };

    vzHUDLink();
    ~vzHUDLink() override;
    void Trigger(int32_t activator) override;
    void Reset() override { active = 0; }
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnRender(void* payload, int32_t size, uint32_t flags);

    // Modes 0 and 1: the texts of the nodes that answer vzTriggerText.
    std::vector<StatusText> StatusTexts(vzFont* font) const;
    // Mode 2: the world positions of the live entities of the nodes, but the local player's car.
    std::vector<vzVec3> LiveTargets() const;
    // Mode 4: the live entity nearest to the point (false when there is none).
    bool NearestTarget(const vzVec3& from, vzVec3& out) const;

    vzTexture* image = nullptr;
    uint8_t active = 0;
    std::vector<int32_t> targets;
    vzString imageName;
    vzColour colour{1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<int32_t> savedTargets;
    int32_t mode = Map;
    int32_t textMode = 0;
};

class vzScreenImage : public vzTrigger {
    VZ_CLASS(vzScreenImage, vzTrigger, names::vzScreenImage)
public:
    vzScreenImage();
    ~vzScreenImage() override;
    // Arms the links even when disabled.
    void Trigger(int32_t activator) override;
    // During the fade-in or hold: the fade-out starts at once, and the links never fire.
    void Reset() override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnUpdate(void* payload, int32_t size, uint32_t flags);
    void OnRender(void* payload, int32_t size, uint32_t flags);
    void Release();

    float Total() const { return fadeIn + hold + fadeOut; }
    bool Showing() const { return timer < Total(); }
    // The envelope's strength 0..1 at the timer.
    float Strength() const;

    float timer = 10001.0f;
    vzTexture* texture = nullptr;
    vzShader* shader = nullptr;
    float fadeIn = 0.5f;
    float hold = 10000.0f;
    float fadeOut = 0.5f;
    vzColour colour{1.0f, 1.0f, 1.0f, 1.0f};
    vzString imageName;
    vzString shaderName = u"vzSprite_Alpha.VZS";
    // Saved for the editor; the game draws full screen.
    float position[2] = {};
    int32_t alignment[2] = {18, 18};
    uint8_t linkEffectsVolume = 1;
    uint8_t fireArmed = 1;
};

class vzCutSceneBars : public vzTrigger {
    VZ_CLASS(vzCutSceneBars, vzTrigger, names::vzCutSceneBars)
public:
    // The subtitles' width, left edge, first baseline and line spacing on the virtual screen.
    static constexpr float kSubtitleWidth = 770.0f;
    static constexpr float kSubtitleLeft = 15.0f;
    static constexpr float kSubtitleTop = 533.3333f;
    static constexpr float kSubtitleSpacing = 32.0f;

    vzCutSceneBars() { VZ_ON(msg::vzRender, OnRender); }
    void Trigger(int32_t activator) override;
    void Reset() override { barsOn = 0; }
    void OnRender(void* payload, int32_t size, uint32_t flags);

    uint8_t barsOn = 0;
};
