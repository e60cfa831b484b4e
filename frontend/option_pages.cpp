// The option pages: value lists, the value objects between items and options, the three pages,
// the capability rules on the Video page's items and the Controls page's profile switching.
#include "frontend/option_pages.h"

#include <algorithm>
#include <memory>

#include "engine/input/input.h"
#include "engine/main/engine.h"
#include "engine/menu/menu_items.h"
#include "engine/menu/menu_page.h"
#include "engine/render/video.h"
#include "frontend/front_end.h"
#include "game/world/game_mlp.h"

namespace {

// Language texts of the pages.
constexpr int32_t kTextOff = 520, kTextOn = 521;
// Each of these is the first id of a run that Texts reads in sequence: three levels from 66400,
// two water texts from 640 and four car light texts from 650. The runs have to stay unbroken in
// the language texts.
constexpr int32_t kTextLevels = 66400;
constexpr int32_t kTextWater = 640;
constexpr int32_t kTextCarLights = 650;
constexpr int32_t kTextKeyboard = 170;
// The key items' texts for the actions 0..13 (actions 8 and 9 swap their texts).
constexpr int32_t kKeyTexts[kControlActions] = {141, 142, 143, 144, 145, 146, 147, 148, 150, 149, 151, 152, 155, 156};
// The gamma ramp's ranges: brightness 0..0.5, contrast 0..0.333 over 0..100 %.
constexpr float kBrightnessScale = 0.005f;
constexpr float kContrastScale = 0.0033333f;
// Shader detail levels of the driver for the three choices.
constexpr int32_t kShaderLevels[3] = {4, 3, 2};
// Page layout.
constexpr int32_t kPageX = 135;
constexpr int32_t kPageMiddle = 277;
constexpr int32_t kPageStep = 18;

// Pointers to the items on the pages, through which the option callbacks and the controls code
// reach them. An entry is null until its page is created and again after ForgetOptionPages, so
// code that can run at such times checks for null.
vzOptionItems g_items;
std::unique_ptr<vzControlsState> g_controls;

// Sets the countdown to its full delay again each time, so arming it twice restarts the wait.
void ArmSave() { Profile().settingsSaveCountdown = kSettingsSaveDelay; }

// A list choice bound to an integer option of the profile.
class vzChoiceOptionValue : public vzMenuChoiceValue {
public:
    // The option's value is copied once, when the page is built. Later changes reach this copy
    // through the option's changed callback and Show.
    explicit vzChoiceOptionValue(vzOptionValue<int32_t>& o) : option(o) { value = o.value; }
    void Set(int32_t& v) override { Profile().SetOptionValue(option, v); }
    vzOptionValue<int32_t>& option;
};

// A slider bound to a float option of the profile.
class vzSliderOptionValue : public vzMenuSliderValue {
public:
    explicit vzSliderOptionValue(vzOptionValue<float>& o) : option(o) { value = o.value; }
    void Set(float& v) override { Profile().SetOptionValue(option, v); }
    vzOptionValue<float>& option;
};

// The Video page's Back: arms the countdown.
class vzArmingAction : public vzMenuActionValue {
public:
    // The value passed in does not matter; being triggered is enough.
    void Set(uint8_t&) override { ArmSave(); }
};

// A key item of the Controls page: the key leaves its other use, the profile takes the page.
class vzBindingValue : public vzMenuKeyValue {
public:
    explicit vzBindingValue(int32_t a) : action(a) {}
    // The controls state decides the outcome. Binding a key can take it from another action, so
    // the result is read back into b and the other items are refreshed too: if action 5 takes the
    // key of action 2, the loop redraws item 2 without it.
    void Set(vzKeyBinding& b) override {
        vzControlsState* state = ControlsState();
        if (state == nullptr) return;
        // The column is shared by all key items; the mask keeps it to 0 or 1, the two bindings of
        // an action.
        state->BindingChanged(action, vzMenuKeyItem::column & 1, b);
        b = state->bindings[action];
        for (int32_t k = 0; k < kControlActions; ++k)
            if (k != action && g_items.keys[k] != nullptr) {
                g_items.keys[k]->SetBinding(state->bindings[k]);
                // The item and its value object each hold a copy of the binding, so both are
                // written; otherwise the value object would go on holding the old keys.
                if (g_items.keys[k]->keyValue != nullptr) g_items.keys[k]->keyValue->value = state->bindings[k];
            }
    }
    int32_t action;
};

class vzDeviceValue : public vzMenuChoiceValue {
public:
    // The row of the device list is used directly as the device number, row 0 being the keyboard.
    void Set(int32_t& d) override { SelectControlProfile(d); }
};

class vzControllerOptionValue : public vzMenuChoiceValue {
public:
    // Changes the controls state alone. The value object outlives that state, which is gone after
    // ForgetOptionPages, hence the check.
    void Set(int32_t& v) override {
        if (ControlsState() != nullptr) ControlsState()->optionIndex = v;
    }
};

class vzStrengthValue : public vzMenuSliderValue {
public:
    void Set(float& v) override {
        if (ControlsState() != nullptr) ControlsState()->strength = v;
    }
};

// The value objects live as long as the program (the items keep pointers to them).
template <class T, class... A>
T* Keep(A&&... args) {
    // When the vector grows it moves the owning pointers, not the objects, so the plain pointers
    // handed out stay valid. Nothing is removed: building a page again adds new value objects
    // beside the earlier ones.
    static std::vector<std::unique_ptr<vzMenuValue>> kept;
    auto* v = new T(std::forward<A>(args)...);
    kept.emplace_back(v);
    return v;
}

// Takes both numbers from the profile's options, so a callback has to store its new value before
// calling this. Brightness 50 and contrast 30 give 0.25 and about 0.1.
void SetGamma() {
    vzVideo* video = Engine().video;
    if (video == nullptr) return;
    const vzOptions& o = Profile().options;
    video->SetGamma(static_cast<float>(o.brightness.value) * kBrightnessScale,
                    static_cast<float>(o.contrast.value) * kContrastScale);
}

// Shows a value the settings set on its choice.
void Show(vzMenuChoice* item, int32_t v) {
    // Writes the fields directly instead of going through Set, so showing a value does not send it
    // back to the profile as a new choice. Item and value object are kept equal; a null item, as
    // before its page exists, is ignored.
    if (item == nullptr) return;
    item->value = v;
    if (item->choiceValue != nullptr) item->choiceValue->value = v;
}

void Show(vzMenuSlider* item, float v) {
    if (item == nullptr) return;
    item->value = v;
    if (item->sliderValue != nullptr) item->sliderValue->value = v;
}

std::vector<vzString> Texts(int32_t first, int32_t count) {
    std::vector<vzString> out;
    for (int32_t i = 0; i < count; ++i) out.push_back(FrontEndText(first + i));
    return out;
}

// A null value makes an item that only displays, as the adapter line does. The page receives the
// item; the returned pointer is for g_items and for settings such as wrap.
vzMenuChoice* AddChoice(vzMenuPage& page, int32_t text, const std::vector<vzString>& list, vzMenuChoiceValue* value) {
    auto* item = new vzMenuChoice(FrontEndText(text), list, value, nullptr);
    page.AddItem(item);
    return item;
}

// An empty label is an item like the others, so it takes up a full row in LayOutOptionPage.
void AddSpacer(vzMenuPage& page) { page.AddItem(new vzMenuLabel(u"", false, nullptr)); }

}  // namespace

// Made on first use and empty until BuildOptionLists has run, which therefore has to come before
// the pages are created.
vzOptionLists& OptionLists() {
    static vzOptionLists lists;
    return lists;
}

vzOptionItems& OptionItems() { return g_items; }

vzControlsState* ControlsState() { return g_controls.get(); }

std::vector<vzString> DisplayModeTexts(vzVideo* video) {
    std::vector<vzString> out;
    if (video == nullptr) return out;
    for (const vzDisplayMode& m : video->displayModes) {
        // A mode without a size (a display the system cannot measure) cannot be chosen.
        if (m.width <= 0 || m.height <= 0) continue;
        vzString text;
        FormatString(text, "%d*%d@%d", m.width, m.height, m.bits);
        // Modes that differ in something the text does not show fall together into one row. A row
        // number is thus an index into this list and not into the driver's displayModes.
        if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
    }
    return out;
}

void BuildOptionLists(vzVideo* video) {
    vzOptionLists& l = OptionLists();
    l.offOn = {FrontEndText(kTextOff), FrontEndText(kTextOn)};
    l.threeLevels = Texts(kTextLevels, 3);
    l.water = Texts(kTextWater, 2);
    l.carLights = Texts(kTextCarLights, 4);
    // The percent list is the one filled by appending, so it is cleared for a repeated call. Its
    // row number equals its percentage, which lets the brightness and contrast options use the row
    // as their value.
    l.percent.clear();
    for (int32_t p = 0; p <= 100; ++p) {
        vzString text;
        FormatString(text, "%d%%", p);
        l.percent.push_back(text);
    }
    l.adapter = {video != nullptr ? video->adapterDescription : vzString()};
    l.displayModes = DisplayModeTexts(video);
    l.devices = {FrontEndText(kTextKeyboard)};
    // The profile gets the same list as the page, so a display mode index means the same text in
    // both.
    Profile().displayModes = l.displayModes;
}

void LayOutOptionPage(vzMenuPage& page) {
    const auto n = static_cast<int32_t>(page.items.size());
    // Centres the rows around the middle: half of the 18 step per item is 9. The Video page's 13
    // items start at 277 - 117 = 160 and the last one lies at 160 + 12 * 18 = 376.
    int32_t y = kPageMiddle - 9 * n;
    for (auto& item : page.items) {
        item->SetPosition(vzIntPoint{kPageX, y}, false);
        y += kPageStep;
    }
    // Escape and Backspace go to the last item, so a page has to add its Back action last and call
    // this after all its items are in.
    page.AddShortcut(kKeyEscape, n - 1);
    page.AddShortcut(DIK_BACK, n - 1);
}

vzMenuPage* CreateVideoPage() {
    vzOptions& o = Profile().options;
    const vzOptionLists& l = OptionLists();
    auto* page = new vzMenuPage(u"Video", u"Options.VZT");

    g_items.adapter = AddChoice(*page, 66405, l.adapter, nullptr);
    g_items.adapter->SetEnabled(false);
    AddSpacer(*page);

    // The callbacks capture nothing and look up g_items when they run, so they can be installed
    // before the item exists. A change in between finds a null item and Show ignores it.
    o.displayMode.changed = [](int32_t v) { Show(g_items.displayMode, v); };
    g_items.displayMode = AddChoice(*page, 66406, l.displayModes, Keep<vzChoiceOptionValue>(o.displayMode));

    o.textureDetail.changed = [](int32_t v) {
        // The choice runs opposite to the mip level: 0 gives 2, 1 gives 1 and 2 gives 0.
        if (Engine().video != nullptr) Engine().video->SetMaxMipLevel(2 - v);
        Show(g_items.textureDetail, v);
    };
    g_items.textureDetail = AddChoice(*page, 66407, l.threeLevels, Keep<vzChoiceOptionValue>(o.textureDetail));

    o.shaderDetail.changed = [](int32_t v) {
        // The clamp keeps the table index in range for any stored value. Choices 0, 1 and 2 give
        // the driver levels 4, 3 and 2.
        if (Engine().video != nullptr) Engine().video->SetShaderDetail(kShaderLevels[std::clamp(v, 0, 2)]);
        // Stored before ApplyVideoCapabilities below, which works from the profile's options and
        // would otherwise judge by the old shader detail.
        Profile().options.shaderDetail.value = v;
        Show(g_items.shaderDetail, v);
        ApplyVideoCapabilities();
    };
    g_items.shaderDetail = AddChoice(*page, 66408, l.threeLevels, Keep<vzChoiceOptionValue>(o.shaderDetail));

    o.motionBlur.changed = [](int32_t v) {
        if (GameModule() != nullptr) GameModule()->motionBlurOption = v != 0;
        Show(g_items.motionBlur, v);
    };
    g_items.motionBlur = AddChoice(*page, 66414, l.offOn, Keep<vzChoiceOptionValue>(o.motionBlur));

    o.waterReflection.changed = [](int32_t v) { Show(g_items.waterReflection, v); };
    g_items.waterReflection = AddChoice(*page, 66409, l.water, Keep<vzChoiceOptionValue>(o.waterReflection));

    o.carLights.changed = [](int32_t v) { Show(g_items.carLights, v); };
    g_items.carLights = AddChoice(*page, 66413, l.carLights, Keep<vzChoiceOptionValue>(o.carLights));
    AddSpacer(*page);

    o.brightness.changed = [](int32_t v) {
        Profile().options.brightness.value = v;
        SetGamma();
        Show(g_items.brightness, v);
    };
    g_items.brightness = AddChoice(*page, 66410, l.percent, Keep<vzChoiceOptionValue>(o.brightness));
    // Without wrapping, a step past 100 % does not jump to 0 %.
    g_items.brightness->wrap = false;

    o.contrast.changed = [](int32_t v) {
        Profile().options.contrast.value = v;
        SetGamma();
        Show(g_items.contrast, v);
    };
    g_items.contrast = AddChoice(*page, 66411, l.percent, Keep<vzChoiceOptionValue>(o.contrast));
    g_items.contrast->wrap = false;
    AddSpacer(*page);

    page->AddItem(new vzMenuAction(FrontEndText(66412), Keep<vzArmingAction>()));
    LayOutOptionPage(*page);
    return page;
}

vzMenuPage* CreateAudioPage() {
    vzOptions& o = Profile().options;
    auto* page = new vzMenuPage(u"Audio", u"Options.VZT");

    // One slider drives two groups, the menu's own sounds and the engine's, so both have to be set
    // to stay equally loud.
    o.effectsVolume.changed = [](float v) {
        MenuSoundGroup().SetVolume(v);
        Engine().volumeGroup.SetVolume(v);
        Show(g_items.effectsVolume, v);
    };
    g_items.effectsVolume = new vzMenuSlider(FrontEndText(130), Keep<vzSliderOptionValue>(o.effectsVolume));
    page->AddItem(g_items.effectsVolume);

    o.musicVolume.changed = [](float v) {
        MusicGroup().SetVolume(v);
        Show(g_items.musicVolume, v);
    };
    g_items.musicVolume = new vzMenuSlider(FrontEndText(131), Keep<vzSliderOptionValue>(o.musicVolume));
    page->AddItem(g_items.musicVolume);
    AddSpacer(*page);
    page->AddItem(new vzMenuAction(FrontEndText(132), nullptr));
    LayOutOptionPage(*page);
    return page;
}

vzMenuPage* CreateControlsPage(vzInput& input) {
    // The state has to exist before the page is used, because the value objects of its items find
    // it through ControlsState and do nothing without it. A second call replaces the earlier
    // state.
    g_controls = std::make_unique<vzControlsState>(Profile(), input);
    auto* page = new vzMenuPage(u"Controls", u"Options.VZT");
    g_items.device = AddChoice(*page, 140, OptionLists().devices, Keep<vzDeviceValue>());
    AddSpacer(*page);
    for (int32_t k = 0; k < kControlActions; ++k) {
        // The loop index is the action number in the items, the value objects and the state's
        // bindings alike. Only the texts of 8 and 9 are swapped: action 8 shows text 150 and
        // action 9 text 149.
        g_items.keys[k] = new vzMenuKeyItem(FrontEndText(kKeyTexts[k]), Keep<vzBindingValue>(k));
        page->AddItem(g_items.keys[k]);
    }
    AddSpacer(*page);
    // This choice and the slider below are built without a current value; ShowSelectedProfile
    // fills them in once a profile is selected.
    g_items.controllerOption = AddChoice(*page, 153, OptionLists().offOn, Keep<vzControllerOptionValue>());
    g_items.strength = new vzMenuSlider(FrontEndText(154), Keep<vzStrengthValue>());
    page->AddItem(g_items.strength);
    AddSpacer(*page);
    page->AddItem(new vzMenuAction(FrontEndText(160), nullptr));
    LayOutOptionPage(*page);
    return page;
}

// Belongs with the deletion of the pages. The callbacks and g_items would otherwise still lead to
// deleted items when an option changes later. The value objects made by Keep stay.
void ForgetOptionPages() {
    vzOptions& o = Profile().options;
    for (auto* option : {&o.displayMode, &o.textureDetail, &o.shaderDetail, &o.motionBlur, &o.waterReflection,
                         &o.carLights, &o.brightness, &o.contrast})
        option->changed = nullptr;
    o.effectsVolume.changed = nullptr;
    o.musicVolume.changed = nullptr;
    g_items = vzOptionItems{};
    g_controls.reset();
}

// Without a video driver the level is 0, so the rules can be applied all the same.
int32_t VideoCapabilityLevel() { return Engine().video != nullptr ? Engine().video->pixelShaderVersion : 0; }

void ApplyVideoCapabilities() { ApplyVideoCapabilities(VideoCapabilityLevel()); }

void ApplyVideoCapabilities(int32_t level) {
    vzOptions& o = Profile().options;
    // This overload applies the rules to the options and returns what may be chosen; the rest
    // carries that over to the items. Missing items are skipped, so the rules also work before the
    // Video page exists.
    const vzVideoCapabilityState s = ApplyVideoCapabilities(o, level);
    if (vzMenuChoice* shader = g_items.shaderDetail) {
        shader->SetEnabled(s.shaderDetailEnabled);
        shader->disabledDisplay = 0;
    }
    if (vzMenuChoice* lights = g_items.carLights) {
        lights->SetEnabled(s.carLightsEnabled);
        lights->disabledDisplay = 0;
        // Only the first carLightsEntries rows can be chosen: with 2, rows 0 and 1 are enabled and
        // rows 2 and 3 are not.
        for (int32_t i = 0; i < 4; ++i) lights->SetOptionEnabled(i, i < s.carLightsEntries);
        Show(lights, o.carLights.value);
    }
    if (vzMenuChoice* water = g_items.waterReflection) {
        water->SetEnabled(s.waterEnabled);
        water->disabledDisplay = 0;
    }
}

namespace {

// Shows the selected profile on the page.
void ShowSelectedProfile() {
    // Copies one way, from the controls state to the items, and changes neither the state nor the
    // profile.
    vzControlsState* state = ControlsState();
    if (state == nullptr) return;
    for (int32_t k = 0; k < kControlActions; ++k)
        if (vzMenuKeyItem* key = g_items.keys[k]) {
            key->SetBinding(state->bindings[k]);
            if (key->keyValue != nullptr) key->keyValue->value = state->bindings[k];
        }
    Show(g_items.controllerOption, state->optionIndex);
    Show(g_items.strength, state->strength);
    if (g_items.controllerOption != nullptr) g_items.controllerOption->SetEnabled(state->extraOptionsEnabled);
    if (g_items.strength != nullptr) g_items.strength->SetEnabled(state->extraOptionsEnabled);
    const vzProfile& p = Profile();
    const int32_t s = p.selectedControlProfile;
    // An index outside the list, such as the -1 for no selection, leaves the device choice as it
    // is. A negative device number is shown as row 0.
    if (s >= 0 && s < static_cast<int32_t>(p.controlProfiles.size()))
        Show(g_items.device, std::max(0, p.controlProfiles[static_cast<size_t>(s)].deviceNumber));
}

}  // namespace

void SelectControlProfile(int32_t deviceNumber) {
    vzControlsState* state = ControlsState();
    if (state == nullptr || Profile().controlProfiles.empty()) return;
    // The page is refreshed only when the state reports that it switched; otherwise the items keep
    // what they show.
    if (state->SelectControlProfile(deviceNumber)) ShowSelectedProfile();
}

void SelectControlProfileIndex(int32_t index) {
    vzControlsState* state = ControlsState();
    vzProfile& p = Profile();
    if (state == nullptr || p.controlProfiles.empty()) return;
    // The empty list was ruled out above, since clamp needs an upper bound not below the lower
    // one. With three profiles, index 7 becomes 2 and -1 becomes 0.
    index = std::clamp(index, 0, static_cast<int32_t>(p.controlProfiles.size()) - 1);
    // Nothing is on the page yet: the selected profile must not take the empty page's bindings.
    p.selectedControlProfile = -1;
    state->SelectProfileIndex(index);
    ShowSelectedProfile();
}
