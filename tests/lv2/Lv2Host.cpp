/*
 * Gives the tests a small LV2 host and the helpers around it: WAV reading and writing,
 * sample-exact comparison, a test voice, a temporary folder, and a run of the command-line
 * renderer. World loads the bundle and finds plug-ins by URI. Instance builds a plug-in from it,
 * with the shared UridMap as its urid:map feature. Instance connects its own array of control
 * floats, runs audio in host blocks and saves and restores state either directly or through lilv.
 * Each Instance must be destroyed before the World it refers to, since it keeps a reference to
 * that World.
 */
#include "Lv2Host.h"

#include <lv2/atom/atom.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>

// posix_spawn needs the current environment passed explicitly, so the child sees the same
// variables as the test.
extern char** environ;

namespace lv2host
{
// As a user reads them in the plug-in's documentation: range, default, unit.
const std::array<Parameter, numParameterPorts> parameters { {
    { "essOn", "Sibilance On", 0, 1, 1, nullptr, true },
    { "essFreq", "Sibilance Frequency", 2000, 12000, 6500, "Hz", false },
    { "essThresh", "Sibilance Threshold", -60, 0, -30, "dB", false },
    { "essAmount", "Sibilance Amount", 0, 24, 10, "dB", false },
    { "essWide", "Sibilance Wide", 0, 1, 0, nullptr, true },
    { "essListen", "Sibilance Listen", 0, 1, 0, nullptr, true },
    { "popOn", "Pops On", 0, 1, 1, nullptr, true },
    { "popFreq", "Pops Frequency", 40, 300, 120, "Hz", false },
    { "popThresh", "Pops Threshold", -60, 0, -26, "dB", false },
    { "popAmount", "Pops Amount", 0, 24, 12, "dB", false },
    { "popWide", "Pops Wide", 0, 1, 0, nullptr, true },
    { "popListen", "Pops Listen", 0, 1, 0, nullptr, true },
    { "outputTrim", "Output", -24, 12, 0, "dB", false },
    { "bypass", "Bypass", 0, 1, 0, nullptr, true },
} };

// Linear search: a parameter's index in the table is also its port index, since the table follows
// the port order.
int portOf (const std::string& id)
{
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (id == parameters[i].id)
            return static_cast<int> (i);
    return -1;
}

//==============================================================================
Audio readWav (const std::string& path)
{
    // A zero-initialised SF_INFO is what libsndfile expects when opening for reading; it fills in
    // frames, channels and rate.
    SF_INFO info {};
    SNDFILE* sf = sf_open (path.c_str(), SFM_READ, &info);
    if (sf == nullptr)
        return {};
    // libsndfile delivers frames interleaved, so the buffer holds frames × channels samples.
    std::vector<float> interleaved (static_cast<std::size_t> (info.frames * info.channels));
    sf_readf_float (sf, interleaved.data(), info.frames);
    sf_close (sf);

    Audio audio;
    audio.rate = info.samplerate;
    // Each channel vector gets one sample per frame before the loop below de-interleaves into it.
    audio.channels.assign (static_cast<std::size_t> (info.channels), std::vector<float> (static_cast<std::size_t> (info.frames)));
    for (std::size_t c = 0; c < audio.channels.size(); ++c)
        for (std::size_t i = 0; i < audio.channels[c].size(); ++i)
            audio.channels[c][i] = interleaved[i * audio.channels.size() + c];
    return audio;
}

bool writeFloatWav (const std::string& path, const Audio& audio)
{
    SF_INFO info {};
    // 32-bit float WAV, so values pass through unquantised and the comparisons stay sample-exact.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    info.channels = audio.numChannels();
    info.samplerate = static_cast<int> (audio.rate);
    SNDFILE* sf = sf_open (path.c_str(), SFM_WRITE, &info);
    if (sf == nullptr)
        return false;
    const auto n = static_cast<std::size_t> (audio.numFrames()), channels = audio.channels.size();
    std::vector<float> interleaved (n * channels);
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < n; ++i)
            interleaved[i * channels + c] = audio.channels[c][i];
    // Counts are in frames, not samples; success means every frame was written.
    const auto written = sf_writef_float (sf, interleaved.data(), static_cast<sf_count_t> (n));
    sf_close (sf);
    return written == static_cast<sf_count_t> (n);
}

int firstDifference (const Audio& a, const Audio& b, int from)
{
    if (a.numChannels() != b.numChannels() || a.numFrames() != b.numFrames())
        return 0;
    // Scans frame by frame and checks all channels at each frame, so the result is the earliest
    // frame, whichever channel differs.
    for (int i = from; i < a.numFrames(); ++i)
        for (std::size_t c = 0; c < a.channels.size(); ++c)
            if (a.channels[c][static_cast<std::size_t> (i)] != b.channels[c][static_cast<std::size_t> (i)])
                return i;
    return -1;
}

int lastDifference (const Audio& a, const Audio& b)
{
    // Mismatched shapes count as differing up to the end, so the result is the first argument's
    // frame count.
    if (a.numChannels() != b.numChannels() || a.numFrames() != b.numFrames())
        return a.numFrames();
    // Walks back from the last frame; the first hit is the latest differing frame.
    for (int i = a.numFrames() - 1; i >= 0; --i)
        for (std::size_t c = 0; c < a.channels.size(); ++c)
            if (a.channels[c][static_cast<std::size_t> (i)] != b.channels[c][static_cast<std::size_t> (i)])
                return i;
    return -1;
}

Audio testVoice (double rate, int channels)
{
    // An unreadable or non-mono file yields an empty Audio rather than a failure here.
    auto voice = readWav (std::string (ORVAN_TEST_AUDIO_DIR) + "/Side_Left.wav");
    if (voice.numChannels() != 1)
        return {};
    // Only the rate label changes; the samples are not resampled.
    voice.rate = rate;
    if (channels == 2)
    {
        // The right channel is the left delayed 37 frames at 0.7 gain: right[37] = 0.7 × left[0],
        // and right[0..36] stay silent.
        constexpr std::size_t delay = 37;
        const auto& left = voice.channels[0];
        std::vector<float> right (left.size(), 0.0f);
        for (std::size_t i = delay; i < left.size(); ++i)
            right[i] = 0.7f * left[i - delay];
        voice.channels.push_back (std::move (right));
    }
    return voice;
}

//==============================================================================
TemporaryFolder::TemporaryFolder()
{
    // TMPDIR is used unless unset or empty, in which case /tmp is.
    const char* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/orvan-lv2-XXXXXX";
    // mkdtemp replaces the XXXXXX in place; on failure path stays empty, and the destructor then
    // removes nothing.
    if (mkdtemp (pattern.data()) != nullptr)
        path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    if (! path.empty())
        std::filesystem::remove_all (path, ignored);
}

namespace
{
std::string formatValue (float value)
{
    std::ostringstream os;
    // Nine significant digits are enough for a float to survive the text round trip exactly, so
    // the renderer receives the very value the test set.
    os.precision (9);
    os << value;
    return os.str();
}

// Runs a program with its output in `log`; its exit status, or -1 when it did not start.
int runProgram (const std::vector<std::string>& arguments, const std::string& log)
{
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Both file actions run in the child: stdout is opened onto the log, truncating it, then
    // stderr is made a copy of it, so all output lands in one file.
    posix_spawn_file_actions_addopen (&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument must be a path to the program.
    const int started = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (started != 0)
        return -1;
    int status = 0;
    // A child killed by a signal also gives -1, so callers cannot tell it from a failed start.
    if (waitpid (pid, &status, 0) != pid || ! WIFEXITED (status))
        return -1;
    return WEXITSTATUS (status);
}

std::string contents (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}
} // namespace

Audio renderWithTool (const TemporaryFolder& folder, const Audio& input, const Settings& settings, int block,
                      std::vector<std::uint8_t>* savedState, const std::string& preset)
{
    // All three files share fixed names in the folder, so a later call in the same folder
    // overwrites an earlier one's.
    const auto in = folder.file ("tool-in.wav"), out = folder.file ("tool-out.wav"), log = folder.file ("tool.log");
    const auto state = folder.file ("tool.state");
    if (! writeFloatWav (in, input))
    {
        // ADD_FAILURE records a non-fatal test failure; the empty Audio lets the test go on and
        // fail its own comparisons.
        ADD_FAILURE() << "cannot write " << in;
        return {};
    }
    // Argument order: options and block size, then the preset, then each setting in the order
    // given, the state file, and last the input and -o output.
    std::vector<std::string> arguments { ORVAN_RENDER_TOOL, "-q", "--float", "--block", std::to_string (block) };
    if (! preset.empty())
        arguments.insert (arguments.end(), { "--preset", preset });
    for (const auto& [id, value] : settings)
        arguments.insert (arguments.end(), { "--set", id + "=" + formatValue (value) });
    if (savedState != nullptr)
        arguments.insert (arguments.end(), { "--save-state", state });
    arguments.insert (arguments.end(), { in, "-o", out });

    const int status = runProgram (arguments, log);
    if (status != 0)
    {
        // The log is appended so the renderer's own messages appear in the failure report.
        ADD_FAILURE() << "orvan-render exited with " << status << ":\n" << contents (log);
        return {};
    }
    if (savedState != nullptr)
    {
        // The state file is read only after a zero exit, so a failed run leaves *savedState
        // untouched.
        const auto bytes = contents (state);
        savedState->assign (bytes.begin(), bytes.end());
    }
    return readWav (out);
}

//==============================================================================
UridMap::UridMap()
{
    // The plain C callbacks carry this as their handle and cast it back, so the UridMap must stay
    // at this address while the features are in use.
    mapFeatureData.handle = this;
    mapFeatureData.map = [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); };
    unmapFeatureData.handle = this;
    unmapFeatureData.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); };
    mapFeature = { LV2_URID__map, &mapFeatureData };
    unmapFeature = { LV2_URID__unmap, &unmapFeatureData };
}

LV2_URID UridMap::map (const char* uri)
{
    // A new URI gets the next number: the first URI is 1, the second 2, and a repeat returns its
    // existing number because emplace does not insert twice.
    const auto [it, added] = ids.emplace (uri, static_cast<LV2_URID> (uris.size() + 1));
    if (added)
        uris.emplace_back (uri);
    return it->second;
}

const char* UridMap::unmap (LV2_URID id) const
{
    // URIDs start at 1, so 0 and any number not yet handed out unmap to nullptr.
    return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
}

//==============================================================================
std::string bundleFolder()
{
    // The folder is fixed at build time.
    return std::string (ORVAN_LV2_BUNDLE_DIR);
}

World::World() : world (lilv_world_new())
{
    // Only the core's description (for the plug-in classes) and the built bundle: nothing
    // installed on the machine can answer for the bundle.
    for (const std::string& folder : { std::string (ORVAN_LV2_CORE_BUNDLE), bundleFolder() })
    {
        // lilv wants the bundle as a file URI with a trailing slash.
        LilvNode* bundle = lilv_new_uri (world, ("file://" + folder + "/").c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
    }
    // Specifications and plugin classes are loaded after both bundles, so they can draw on the
    // core description loaded above.
    lilv_world_load_specifications (world);
    lilv_world_load_plugin_classes (world);
}

World::~World()
{
    // Nodes handed out by node() are freed before the world they belong to.
    for (auto* n : nodes)
        lilv_node_free (n);
    lilv_world_free (world);
}

const LilvPlugin* World::plugin (const char* text) const
{
    LilvNode* u = uri (text);
    // The temporary URI node is freed right away; the plug-in returned belongs to the world.
    const LilvPlugin* found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), u);
    lilv_node_free (u);
    return found;
}

const LilvNode* World::node (const char* text)
{
    nodes.push_back (uri (text));
    return nodes.back();
}

//==============================================================================
Instance::Instance (World& w, const char* uri, double rate, const Settings& settings, bool withMap) : world (w), sampleRate (rate)
{
    lilvPlugin = world.plugin (uri);
    if (lilvPlugin == nullptr)
        return;
    // Any URI other than the mono one is taken to be the two-channel plug-in.
    channels = std::strcmp (uri, monoUri) == 0 ? 1 : 2;

    if (withMap)
        features = { &map.mapFeature, &map.unmapFeature };
    features.push_back (nullptr);
    // If the plug-in is missing or instantiation fails, instance stays nullptr, ok() reports false
    // and the destructor skips deactivation.
    instance = lilv_plugin_instantiate (lilvPlugin, rate, features.data());
    if (instance == nullptr)
        return;

    // The host's port values start at the defaults the plug-in's description gives.
    std::vector<float> defaults (lilv_plugin_get_num_ports (lilvPlugin));
    // The vector covers every port, audio included, but only the first fifteen values, the
    // parameters and the enabled port, are copied below.
    lilv_plugin_get_port_ranges_float (lilvPlugin, nullptr, nullptr, defaults.data());
    for (std::uint32_t i = 0; i < controls.size(); ++i)
    {
        controls[i] = defaults[i];
        // The control ports point into controls, so writing a value there between runs is how the
        // host changes a parameter.
        lilv_instance_connect_port (instance, i, &controls[i]);
    }
    // Settings go in before activation; a repeated ID is applied in order, so its last value wins.
    set (settings);
    lilv_instance_activate (instance);
}

Instance::~Instance()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

float& Instance::port (const std::string& id)
{
    const int index = portOf (id);
    // An unknown ID throws instead of writing to a wrong port.
    if (index < 0)
        throw std::invalid_argument ("no parameter " + id);
    return controls[static_cast<std::size_t> (index)];
}

void Instance::set (const Settings& settings)
{
    for (const auto& [id, value] : settings)
        port (id) = value;
}

void Instance::connectAudio (float* const* in, float* const* out)
{
    for (int c = 0; c < channels; ++c)
    {
        // Audio ports follow the enabled port, inputs first: in stereo inputs are 15 and 16 and
        // outputs 17 and 18; in mono input 15 and output 16.
        lilv_instance_connect_port (instance, enabledPort + 1 + static_cast<std::uint32_t> (c), in[c]);
        lilv_instance_connect_port (instance, enabledPort + 1 + static_cast<std::uint32_t> (channels + c), out[c]);
    }
}

Audio Instance::process (const Audio& input, int block, const BlockHook& beforeBlock, bool inPlace)
{
    Audio output;
    output.rate = input.rate;
    output.channels.assign (static_cast<std::size_t> (channels), std::vector<float> (static_cast<std::size_t> (input.numFrames())));
    if (instance == nullptr || input.numChannels() != channels || block < 1)
        return {};

    // Two buffers of block size are allocated whatever the channel count; mono uses only the
    // first.
    std::vector<std::vector<float>> inBuffers (2, std::vector<float> (static_cast<std::size_t> (block)));
    std::vector<std::vector<float>> outBuffers (2, std::vector<float> (static_cast<std::size_t> (block)));
    float* in[2] = { inBuffers[0].data(), inBuffers[1].data() };
    float* out[2] = { outBuffers[0].data(), outBuffers[1].data() };
    // In place, the output ports are connected to the input buffers, so the result is read back
    // from those.
    connectAudio (in, inPlace ? in : out);

    for (int start = 0; start < input.numFrames(); start += block)
    {
        if (beforeBlock)
            beforeBlock (start);
        // The last block is shorter: 1000 frames in blocks of 512 run as 512 then 488.
        const auto n = static_cast<std::size_t> (std::min (block, input.numFrames() - start));
        for (std::size_t c = 0; c < static_cast<std::size_t> (channels); ++c)
            std::copy_n (input.channels[c].begin() + start, n, in[c]);
        // Each run processes exactly n frames, so the plug-in sees the host's own block sizes.
        lilv_instance_run (instance, static_cast<std::uint32_t> (n));
        for (std::size_t c = 0; c < static_cast<std::size_t> (channels); ++c)
            std::copy_n (inPlace ? in[c] : out[c], n, output.channels[c].begin() + start);
    }
    return output;
}

//==============================================================================
Instance::Property Instance::save()
{
    Property property;
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (state == nullptr)
        return property;
    const auto store = [] (LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size, std::uint32_t type,
                           std::uint32_t flags) -> LV2_State_Status
    {
        auto& p = *static_cast<Property*> (h);
        // Each call overwrites the previous one's fields, so only the last property stored is
        // kept, and numStored tells whether there was more than one.
        ++p.numStored;
        p.key = key;
        p.type = type;
        p.flags = flags;
        p.value.assign (static_cast<const std::uint8_t*> (value), static_cast<const std::uint8_t*> (value) + size);
        return LV2_STATE_SUCCESS;
    };
    // The state is asked to be plain data and portable, and the status returned is kept alongside
    // the property.
    property.status = state->save (lilv_instance_get_handle (instance), store, &property, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    return property;
}

namespace
{
struct Retrieved
{
    const std::vector<std::uint8_t>* value;
    LV2_URID key, type;
};
} // namespace

LV2_State_Status Instance::restore (const std::vector<std::uint8_t>& value, LV2_URID type)
{
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (state == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    // The key is mapped through this instance's UridMap, so it matches the URIDs the plug-in
    // received at instantiation.
    Retrieved retrieved { &value, map.map (stateKey), type };
    const auto retrieve = [] (LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* typeOut,
                              std::uint32_t* flags) -> const void*
    {
        auto& r = *static_cast<Retrieved*> (h);
        // Only the plug-in's one state key is answered; any other key gets nullptr, as if nothing
        // were saved under it.
        if (key != r.key)
            return nullptr;
        *size = r.value->size();
        *typeOut = r.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        // The pointer refers to the caller's vector, which must stay alive until restore returns.
        return r.value->data();
    };
    // The plug-in receives no features here, only the retrieve callback and its handle.
    return state->restore (lilv_instance_get_handle (instance), retrieve, &retrieved, 0, nullptr);
}

LilvState* Instance::snapshot()
{
    const auto getValue = [] (const char* symbol, void* user, std::uint32_t* size, std::uint32_t* type) -> const void*
    {
        auto& self = *static_cast<Instance*> (user);
        // The port symbol is looked up through the plug-in's description to find its index.
        LilvNode* s = lilv_new_string (self.world.get(), symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (self.lilvPlugin, s);
        lilv_node_free (s);
        if (port == nullptr)
            return nullptr;
        const auto index = lilv_port_get_index (self.lilvPlugin, port);
        // Only the fifteen control ports have host values; audio ports are skipped.
        if (index >= self.controls.size())
            return nullptr;
        *size = sizeof (float);
        *type = self.map.map (LV2_ATOM__Float);
        // The value is read straight from the host's port array, so the snapshot records what the
        // host last wrote, typed as an atom Float.
        return &self.controls[index];
    };
    // The instance's URID map goes to lilv so the snapshot's URIDs agree with the plug-in's.
    return lilv_state_new_from_instance (lilvPlugin, instance, &map.mapFeatureData, nullptr, nullptr, nullptr, nullptr,
                                         getValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
}

void Instance::restoreFrom (const LilvState* state, bool portsToo)
{
    const auto setValue = [] (const char* symbol, void* user, const void* value, std::uint32_t size, std::uint32_t type)
    {
        auto& self = *static_cast<Instance*> (user);
        // The enabled port is not in the parameter table, so its symbol is matched by hand; other
        // unknown symbols give -1 and are ignored.
        const int index = std::strcmp (symbol, "enabled") == 0 ? static_cast<int> (enabledPort) : portOf (symbol);
        // Only float-sized values of atom Float type are accepted; others are dropped without
        // error.
        if (index >= 0 && size == sizeof (float) && type == self.map.map (LV2_ATOM__Float))
            std::memcpy (&self.controls[static_cast<std::size_t> (index)], value, sizeof (float));
    };
    // The unary plus turns the capture-free lambda into a function pointer so both branches have
    // one type; without ports, only the plug-in's own state is restored.
    lilv_state_restore (state, instance, portsToo ? +setValue : nullptr, this, 0, nullptr);
}

//==============================================================================
std::map<std::string, float> valuesInBlob (const std::vector<std::uint8_t>& blob)
{
    std::map<std::string, float> values;
    // At least nine bytes: a four-byte tag, a four-byte length and a terminating zero byte.
    if (blob.size() < 9 || std::memcmp (blob.data(), "VC2!", 4) != 0 || blob.back() != 0)
        return values;
    // The length is little-endian: bytes 10 00 00 00 give 16.
    const std::uint32_t length = blob[4] | (blob[5] << 8) | (blob[6] << 16) | (static_cast<std::uint32_t> (blob[7]) << 24);
    // The length must cover exactly the text between header and terminator: a 109-byte blob
    // carries 100 bytes of text.
    if (length != blob.size() - 9)
        return values;
    const std::string text (blob.begin() + 8, blob.end() - 1);
    const std::regex param (R"re(<PARAM\s+id="([^"]*)"\s+value="([^"]*)"\s*/>)re");
    for (auto it = std::sregex_iterator (text.begin(), text.end(), param); it != std::sregex_iterator(); ++it)
        values[(*it)[1].str()] = std::stof ((*it)[2].str());
    return values;
}

} // namespace lv2host
