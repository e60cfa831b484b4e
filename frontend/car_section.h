// The select menu's car section: the player picks a car from the offered list (the owned cars
// that have a definition, else every definition), a skin, the car option and a name, and starts
// the next story mission. A mission may impose a car: then the previous and next controls and the
// skin buttons do nothing until the imposed car is released.
//
// vzCarChooser is the choice model with its rotating preview target; vzCarSection the widgets and
// operations both sections share; vzSoloCarSection the single-player layout.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/string.h"
#include "engine/render/camera.h"
#include "frontend/panel.h"
#include "frontend/widget_toolkit.h"
#include "game/vehicles/vehicle_def.h"

class vzTexture;
class vzDepthStencil;
class vzModelInstance;
class vzNewSelectMenu;

// The selectable cars are the vehicle definitions (game/vehicles/vehicle_def.h): a car index of
// the sections and the select menu is an index into VehicleDefs().
// Loads the definitions when none are, and gathers the models and skins of those without them
// where a video driver exists.
void LoadSelectCarDefs();
// The hash vehicle names and the mission list are compared by: the vehicle definitions' name
// hash (HashUpperName).
inline int32_t MissionNameHash(const vzString& name) { return HashUpperName(name); }
// The number of skins a definition offers (at least one).
int32_t CarSkinCount(const vzVehicleDef& def);

// Preview size of the single-player section.
constexpr float kPreviewWidth = 420.0f;
constexpr float kPreviewHeight = 180.0f;

class vzCarChooser {
public:
    // Fills `cars` from the owned cars that have a definition (in the profile's order), else
    // every definition; makes the preview target when a video driver exists and renders the
    // game's reflection cube map once, so the preview's paint shows reflections.
    vzCarChooser(float previewWidth, float previewHeight);
    ~vzCarChooser();
    vzCarChooser(const vzCarChooser&) = delete;
    vzCarChooser& operator=(const vzCarChooser&) = delete;

    // Nothing while a car is forced or when the pair is the current one.
    void SelectCar(int32_t carIndex, int32_t skinIndex);
    // True when the imposed car changed.
    bool ForceCar(int32_t hash, int32_t skinIndex);
    bool ReleaseForcedCar();
    // Builds the definition's model with the skin ("BoostFader" 0: no boost glow) in place of
    // the one shown; no model for a definition without one.
    void ShowCar(int32_t definition, int32_t skinIndex);
    void SetPreviewOrigin(float x, float y) { previewX = x, previewY = y; }
    vzTexture* GetRenderTarget() const { return target; }
    // Turns the car (dragged by the mouse, else one radian a second) and draws the preview.
    void RenderPreview(float frameTime);

    uint8_t dragging = 0;
    float previewWidth, previewHeight;
    float previewX = 0.0f, previewY = 0.0f;
    vzTexture* target = nullptr;
    vzDepthStencil* depth = nullptr;
    float angle = 0.0f;
    std::vector<int32_t> cars;  // indices into VehicleDefs()
    std::unique_ptr<vzModelInstance> model;  // the shown car's
    vzCamera camera;  // the preview's, 20-degree field of view
    int32_t forced = -1;  // the imposed car's name hash, -1 for none
    int32_t shownDef = -1;  // the definition shown (an index into VehicleDefs())
    int32_t shownSkin = -1;
    int32_t carIndex = -1;
    int32_t skin = -1;
};

struct vzCarEntry {
    int32_t skinCount = 0;
    std::unique_ptr<vzNewPanel> panel;
    std::vector<std::unique_ptr<vzButton>> skinButtons;
};

// A text-only button: its sprite hidden, the white caption in a 30-high box.
void MakeTextButton(vzButton& b, const vzString& caption, vzFont* font, float x, float y, float w, float h);

// The five statistics the car sections show for a definition: its 0-100 time, top speed and
// weight, then the owned car's fuel (60 when the profile does not own it) and its damage in
// percent (0 when not owned).
std::array<double, 5> CarStatistics(const vzVehicleDef& car);

class vzCarSection {
public:
    explicit vzCarSection(vzNewSelectMenu* menu) : owner(menu) {}
    virtual ~vzCarSection() = default;
    vzCarSection(const vzCarSection&) = delete;
    vzCarSection& operator=(const vzCarSection&) = delete;

    virtual void Enter() = 0;
    virtual void SelectCar(int32_t carIndex, int32_t skinIndex);
    virtual void GetSelection(int32_t& carIndex, int32_t& skinIndex) const;
    virtual void SetOption(uint8_t on) = 0;
    virtual void RefreshOption() = 0;
    virtual void Input(vzWidgetContext& context) = 0;
    virtual void Update(float frameTime) = 0;
    virtual void Render(vzWidgetContext& context) = 0;

    // Both do nothing while holdCarKeys is set.
    void NextCar();
    void PreviousCar();
    // The first car whose upper-cased name matches, else the first car with skin 0.
    void SelectByName(const vzString& carName, int32_t skinIndex);
    void StoreSelection(vzString& carName, int32_t& skinIndex) const;
    void ForceCarUI(int32_t hash, int32_t skinIndex);
    void ReleaseCarUI();
    // The text shown for a definition (its name text, else its name).
    static vzString CarTitle(int32_t definition);
    // The definition index of the current car; -1 without cars.
    int32_t CurrentDefinition() const;

    std::unique_ptr<vzCarChooser> chooser;
    uint8_t singlePlayer = 1;
    // Set by a section's Input for the rest of the menu's input step when the arrow keys must not
    // change the car (cleared by its Update).
    uint8_t holdCarKeys = 0;
    std::vector<vzCarEntry> entries;
    vzButton startButton;
    vzButton nextButton;
    vzButton previousButton;
    float previewWidthNow = 0.0f, previewHeightNow = 0.0f;
    vzRect previewRect;
    vzGroupItem carCaption;
    vzButton optionButton;
    uint8_t optionOn = 0;
    vzGroupItem nameCaption;
    vzTextLine nameField;
    vzNewSelectMenu* owner = nullptr;

protected:
    // The texts around the car, relative to the section panel's drawing position p: the title,
    // the mission and cash, the missions won and lost, the definition's statistics.
    void DrawCarInfo(const vzVec2& p, int32_t definition) const;
    // Makes the skin buttons of every car (owner: the select menu).
    void BuildEntries();
    void ShowCarCaption(int32_t definition);
    void SetNavigation(bool enabled);
};

class vzSoloCarSection : public vzCarSection {
public:
    explicit vzSoloCarSection(vzNewSelectMenu* menu);
    ~vzSoloCarSection() override;

    void Enter() override;
    void SetOption(uint8_t on) override;
    void RefreshOption() override;
    void Input(vzWidgetContext& context) override;
    void Update(float frameTime) override;
    void Render(vzWidgetContext& context) override;

    float panelX = 300.0f, panelY = 0.0f;
    vzNewPanel panel;
};
