// The select menu's car section: the player picks a car from the offered list (the owned cars
// that have a definition, else every definition), a skin, the car option and a name, and starts
// the next story mission. A mission may impose a car: then the previous and next controls and the
// skin buttons do nothing until the imposed car is released.
//
// vzCarChooser is the choice model with its rotating preview target; vzCarSection the widgets and
// operations both sections share; vzSoloCarSection the single-player layout.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/string.h"
#include "frontend/panel.h"
#include "frontend/widget_toolkit.h"

class vzTexture;
class vzDepthStencil;
class vzNewSelectMenu;

// What the car sections and the select menu read of a vehicle definition.
// stand-in: the vehicle definitions of the car (vzVehicleDef, LoadVehicleDefs, FindVehicleDef,
// FindVehicleDefByHash) replace this list and its loader once they are built; until then the
// list holds one entry per "Vehicles\*.VZC" file with one skin and class 0, and tests fill it.
struct vzSelectCar {
    vzString name;  // the file name without folder and extension
    int32_t nameHash = 0;  // MissionNameHash(name)
    int32_t nameText = 0;  // language text of the display name (0: show the name itself)
    int32_t carClass = 0;
    int32_t skinCount = 1;
    std::vector<vzString> swatches;  // one texture name per skin (may be empty)
    float stats[3] = {};  // 0-100 time, top speed, a third statistic
};
std::vector<vzSelectCar>& SelectCarDefs();
// Fills the list from "Vehicles\*.VZC" when it is empty.
void LoadSelectCarDefs();
// The index of the definition with the upper-cased name or the name hash; -1 when none has it.
int32_t FindSelectCar(const vzString& name);
int32_t FindSelectCarByHash(int32_t hash);
// The hash vehicle names and the mission list are compared by: 0 for an empty name; otherwise
// the CRC-32 (0x04C11DB7, MSB first, start 0) of the upper-cased name's UTF-16LE bytes, xor
// the byte count.
int32_t MissionNameHash(const vzString& name);

// Preview size of the single-player section.
constexpr float kPreviewWidth = 420.0f;
constexpr float kPreviewHeight = 180.0f;

class vzCarChooser {
public:
    // Fills `cars` from the owned cars that have a definition (in the profile's order), else
    // every definition; makes the preview target when a video driver exists.
    vzCarChooser(float previewWidth, float previewHeight);
    ~vzCarChooser();
    vzCarChooser(const vzCarChooser&) = delete;
    vzCarChooser& operator=(const vzCarChooser&) = delete;

    // Nothing while a car is forced or when the pair is the current one.
    void SelectCar(int32_t carIndex, int32_t skinIndex);
    // True when the imposed car changed.
    bool ForceCar(int32_t hash, int32_t skinIndex);
    bool ReleaseForcedCar();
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
    std::vector<int32_t> cars;  // indices into SelectCarDefs()
    int32_t forced = -1;  // the imposed car's name hash, -1 for none
    int32_t shownDef = -1;  // the definition shown (an index into SelectCarDefs())
    int32_t shownSkin = -1;
    int32_t carIndex = -1;
    int32_t skin = -1;
};

struct vzCarEntry {
    int32_t skinCount = 0;
    std::unique_ptr<vzNewPanel> panel;
    std::vector<std::unique_ptr<vzButton>> skinButtons;
};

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
