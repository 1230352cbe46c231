#pragma once

// A small LV2 host of our own on Debian's lilv, with no framework on its side: it finds the
// plug-ins of the built bundle by URI, instantiates them, owns their control ports as hosts do
// (one float per port, written between runs), feeds audio in host blocks of any size and saves
// and restores state. It also runs the command-line renderer and the VST3 module on the same
// audio, so that the three can be compared sample for sample.

#include <lilv/lilv.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lv2host
{
inline constexpr const char* stereoUri = "https://www.vantorix.com/plugins/orvan";
inline constexpr const char* monoUri   = "https://www.vantorix.com/plugins/orvan#mono";
inline constexpr const char* uiUri     = "https://www.vantorix.com/plugins/orvan#ui";
inline constexpr const char* stateKey  = "https://www.vantorix.com/plugins/orvan#state";

// Ports 0 to 13 are the parameters, 14 the host's bypass, then the audio, inputs first.
inline constexpr std::uint32_t numParameterPorts = 14;
inline constexpr std::uint32_t enabledPort = 14;

// The fourteen parameters as a user knows them: ID, range, default, unit, switch or not.
struct Parameter
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    const char* unit;   // "Hz", "dB" or nullptr
    bool toggle;
};
extern const std::array<Parameter, numParameterPorts> parameters;
int portOf (const std::string& id);   // -1 for an unknown ID

// Sound in memory: one vector per channel.
struct Audio
{
    double rate = 0;
    std::vector<std::vector<float>> channels;

    int numChannels() const noexcept { return static_cast<int> (channels.size()); }
    int numFrames() const noexcept { return channels.empty() ? 0 : static_cast<int> (channels[0].size()); }
};

Audio readWav (const std::string& path);
bool writeFloatWav (const std::string& path, const Audio&);

// The first frame at which two sounds differ (any channel), or -1 when they are the same,
// sample for sample. Sounds of different shapes differ at 0.
int firstDifference (const Audio&, const Audio&, int from = 0);
int lastDifference (const Audio&, const Audio&);

// The recorded voice at the rate given (its samples as they are, so the same voice a little
// faster or slower), mono, or in stereo with the right channel later and softer.
Audio testVoice (double rate, int channels);

// A folder of our own under the temporary folder, removed with everything in it.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    std::string file (const std::string& name) const { return path + "/" + name; }
    const std::string& folder() const noexcept { return path; }

private:
    std::string path;
};

// Settings as orvan-render takes them: ID and plain value.
using Settings = std::vector<std::pair<std::string, float>>;

// orvan-render on `input` at these settings and block size, 32-bit float out; the state it
// saves (the VST3's component state) goes into *savedState when asked for. With a preset's name,
// the settings apply on top of that factory preset.
Audio renderWithTool (const TemporaryFolder&, const Audio& input, const Settings&, int block = 512,
                      std::vector<std::uint8_t>* savedState = nullptr, const std::string& preset = {});

// The VST3 module, restored from a component state as a host restores a session, fed the same
// blocks through the VST3 interfaces alone.
Audio renderWithVst3 (const Audio& input, int block, const std::vector<std::uint8_t>& componentState, std::string& error);

// Maps URIs to URIDs as a host does, for the plug-in, lilv and the window.
class UridMap
{
public:
    UridMap();
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID) const;

    LV2_URID_Map mapFeatureData {};
    LV2_URID_Unmap unmapFeatureData {};
    LV2_Feature mapFeature {}, unmapFeature {};

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;   // by URID - 1
};

// The lilv world with nothing but the LV2 core's own description and the built bundle loaded.
class World
{
public:
    World();
    ~World();
    World (const World&) = delete;
    World& operator= (const World&) = delete;

    LilvWorld* get() const noexcept { return world; }
    const LilvPlugin* plugin (const char* uri) const;   // nullptr when the bundle lacks it
    LilvNode* uri (const char* text) const { return lilv_new_uri (world, text); }   // the caller frees it

    // A URI node kept for the World's life (for comparisons and queries).
    const LilvNode* node (const char* text);

private:
    LilvWorld* world = nullptr;
    std::vector<LilvNode*> nodes;
};

// The built bundle's folder.
std::string bundleFolder();

// One instance of a plug-in with its ports in the host's hands.
class Instance
{
public:
    // The ports are set to `settings` (the rest at their defaults) before the plug-in is
    // activated, as hosts restore a session. With urid:map unless told otherwise, and no other
    // feature at all (no block-size bound, as ffmpeg gives).
    Instance (World&, const char* uri, double rate, const Settings& settings = {}, bool withMap = true);
    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool ok() const noexcept { return instance != nullptr; }
    void deactivate() { lilv_instance_deactivate (instance); }
    void activate() { lilv_instance_activate (instance); }
    LilvInstance* get() const noexcept { return instance; }
    const LilvPlugin* plugin() const noexcept { return lilvPlugin; }
    int numChannels() const noexcept { return channels; }
    UridMap& urids() noexcept { return map; }

    // The host's port values, as it writes them between runs; they start at the defaults.
    float& port (std::uint32_t index) { return controls.at (index); }
    float& port (const std::string& id);
    void set (const Settings&);

    // Runs `input` through in blocks of `block` frames (the last one shorter). Before each
    // block, `beforeBlock` may change ports (its argument is the block's first frame). With
    // `inPlace` the host hands the same buffer for input and output.
    using BlockHook = std::function<void (int firstFrame)>;
    Audio process (const Audio& input, int block, const BlockHook& beforeBlock = {}, bool inPlace = false);

    // The state interface called directly: the one property saved, and a restore from what
    // the host retrieves.
    struct Property
    {
        std::vector<std::uint8_t> value;
        LV2_URID key = 0, type = 0;
        std::uint32_t flags = 0;
        LV2_State_Status status = LV2_STATE_ERR_UNKNOWN;
        int numStored = 0;
    };
    Property save();
    LV2_State_Status restore (const std::vector<std::uint8_t>& value, LV2_URID type);
    LV2_State_Status restore (const std::vector<std::uint8_t>& value) { return restore (value, map.map ("http://lv2plug.in/ns/ext/atom#Chunk")); }

    // lilv's own snapshot and restore, as hosts that save to files use them. The snapshot
    // takes the ports' values from the host's port values.
    LilvState* snapshot();
    void restoreFrom (const LilvState*, bool portsToo);

private:
    void connectAudio (float* const* in, float* const* out);

    World& world;
    UridMap map;
    const LilvPlugin* lilvPlugin = nullptr;
    LilvInstance* instance = nullptr;
    int channels = 0;
    double sampleRate = 0;
    std::array<float, numParameterPorts + 1> controls {};
    std::vector<const LV2_Feature*> features;
};

// The parameters a saved blob holds: the "VC2!" header and length are checked first (an empty
// map when they are wrong), then each PARAM's id and value.
std::map<std::string, float> valuesInBlob (const std::vector<std::uint8_t>& blob);

} // namespace lv2host
