// vintaro-lv2-host: a test host on liblilv, the reference LV2 host library. It finds the
// plug-in through LV2_PATH, instantiates it with the features it requires, sets parameters
// with patch:Set messages on its atom control port (as the plug-in takes them), renders a
// stereo float WAV file in blocks and reports the parameter count and the reported latency.
//
//   vintaro-lv2-host IN.wav OUT.wav [--block N] [--set ID=VALUE]... [--bypass]
//
// VALUE is normalised 0..1, as for vintaro-render; it is sent in the parameter's own range,
// read from the plug-in's description (lv2:minimum, lv2:maximum).

#include "FloatWav.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// The host runs one straight pass: arguments, input file, plug-in lookup, parameter table,
// instantiation, port connection, block loop, output file. The audio, atom and control buffers are
// connected once, so each block is a matter of refilling the same memory, running the instance and
// copying the result out. One URID map serves the options, the message forge and the plug-in, so
// that a number means the same URI to all of them. Failures before the loop end the program with a
// message and exit code 1.
constexpr const char* pluginUri = "https://solvane.example/plugins/vintaro";
// 64 KiB for each direction, which bounds the messages of one block.
constexpr size_t atomBufferBytes = 1 << 16;

/** The host's URID map: every URI gets the next number, starting at 1. */
struct UridMap
{
    // The two members are inverses: ids gives the number for a URI, and uris[number - 1] gives the
    // URI back. Entries are only ever appended, so a number keeps its meaning for the whole run.
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;

    LV2_URID map (const char* uri)
    {
        // The candidate number is uris.size() + 1, so the first URI gets 1 and lands in uris[0].
        // For a URI already known, emplace inserts nothing and the iterator gives the old number.
        // Zero is never handed out, as LV2 reserves it for "no URID".
        const auto [it, added] = ids.emplace (uri, (LV2_URID) uris.size() + 1);

        if (added)
            uris.emplace_back (uri);

        return it->second;
    }

    // LV2 takes plain C function pointers, so the map object travels as the opaque handle.
    static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridMap*> (handle)->map (uri);
    }

    static const char* unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        auto* self = static_cast<UridMap*> (handle);
        // Zero and numbers not yet handed out give null; the lower bound also keeps urid - 1 from
        // wrapping round.
        return urid >= 1 && urid <= self->uris.size() ? self->uris[urid - 1].c_str() : nullptr;
    }
};

// A property's URI, which names it in patch:Set messages, and the range that a normalised value is
// stretched over.
struct Parameter
{
    std::string uri;
    float minimum = 0.0f, maximum = 1.0f;
};

// One --set option as typed: the value is still normalised here and is converted when the first
// block is built.
struct Setting
{
    std::string id;
    double value = 0.0;
};

// Returns the exit code, so that main can print and leave with a single return statement.
int fail (const std::string& message)
{
    std::fprintf (stderr, "vintaro-lv2-host: %s\n", message.c_str());
    return 1;
}

/** An atom sequence buffer, aligned for the atoms it holds. */
struct AtomBuffer
{
    // Elements of uint64_t give the 8-byte alignment that LV2 atoms need; 65536 bytes make 8192
    // elements. The vector is never resized, so the address given to the port stays valid.
    std::vector<uint64_t> storage = std::vector<uint64_t> (atomBufferBytes / sizeof (uint64_t));

    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }
    uint8_t* bytes() { return reinterpret_cast<uint8_t*> (storage.data()); }
};

// Reads one number from the plug-in's description, with the fallback for a missing or non-numeric
// value. Integers are accepted too, because Turtle reads a bound written as 0 or 1 as an integer,
// not a decimal. Both nodes belong to the caller and are freed here.
float nodeFloat (LilvWorld* world, const LilvNode* subject, const char* predicateUri, float fallback)
{
    LilvNode* predicate = lilv_new_uri (world, predicateUri);
    LilvNode* value = lilv_world_get (world, subject, predicate, nullptr);
    const auto result = value != nullptr && (lilv_node_is_float (value) || lilv_node_is_int (value))
                            ? lilv_node_as_float (value) : fallback;
    lilv_node_free (value);
    lilv_node_free (predicate);
    return result;
}
} // namespace

int main (int argc, char* argv[])
{
    std::vector<std::string> files;
    std::vector<Setting> settings;
    int blockSize = 512;
    bool bypass = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        // An option that needs a value but stands last fails the i + 1 test, falls through to the
        // '-' branch and is reported as unknown.
        if (arg == "--block" && i + 1 < argc)
        {
            blockSize = std::atoi (argv[++i]);

            // Text that is not a number becomes 0 in atoi and is refused here as well.
            if (blockSize < 1 || blockSize > 65536)
                return fail ("--block needs 1 to 65536");
        }
        else if (arg == "--set" && i + 1 < argc)
        {
            const std::string text = argv[++i];
            // The split is at the first '=', so "EQ Mode=0" gives the ID "EQ Mode" and the value
            // 0. IDs may hold spaces or other signs, but not '='.
            const auto equals = text.find ('=');

            if (equals == std::string::npos || equals == 0)
                return fail ("--set needs ID=VALUE");

            settings.push_back ({ text.substr (0, equals), std::atof (text.c_str() + equals + 1) });
        }
        else if (arg == "--bypass")
        {
            bypass = true;
        }
        else if (! arg.empty() && arg[0] == '-')
        {
            return fail ("unknown option " + arg);
        }
        else
        {
            files.push_back (arg);
        }
    }

    if (files.size() != 2)
        return fail ("usage: vintaro-lv2-host IN.wav OUT.wav [--block N] [--set ID=VALUE]... [--bypass]");

    FloatWav::Audio input;

    if (const auto error = FloatWav::read (files[0], input); ! error.empty())
        return fail (error);

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);   // LV2_PATH names the folders to search

    LilvNode* uri = lilv_new_uri (world, pluginUri);
    // The plug-in belongs to the world and is not freed on its own; it is valid until
    // lilv_world_free.
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);

    if (plugin == nullptr)
        return fail (std::string ("no plug-in ") + pluginUri + " on LV2_PATH");

    // Asking for the name loads the plug-in's description, which the parameter query reads.
    LilvNode* name = lilv_plugin_get_name (plugin);
    std::printf ("plugin: %s\n", lilv_node_as_string (name));
    lilv_node_free (name);

    UridMap urids;
    LV2_URID_Map mapFeatureData { &urids, UridMap::mapCallback };
    LV2_URID_Unmap unmapFeatureData { &urids, UridMap::unmapCallback };

    // Parameters: the plug-in's patch:writable properties, found by their labels (the IDs).
    std::map<std::string, Parameter> parameters;
    {
        LilvNode* writable = lilv_new_uri (world, LV2_PATCH__writable);
        LilvNode* label = lilv_new_uri (world, LILV_NS_RDFS "label");
        // The null object is a wildcard: the result holds every value of patch:writable for this
        // plug-in.
        LilvNodes* nodes = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable, nullptr);

        LILV_FOREACH (nodes, it, nodes)
        {
            const LilvNode* node = lilv_nodes_get (nodes, it);
            LilvNode* text = lilv_world_get (world, node, label, nullptr);

            // A property without a label cannot be named by --set and is left out, also from the
            // count printed below. Missing bounds fall back to 0 and 1.
            if (text != nullptr)
                parameters[lilv_node_as_string (text)] = { lilv_node_as_uri (node),
                                                           nodeFloat (world, node, LV2_CORE__minimum, 0.0f),
                                                           nodeFloat (world, node, LV2_CORE__maximum, 1.0f) };
            lilv_node_free (text);
        }

        lilv_nodes_free (nodes);
        lilv_node_free (label);
        lilv_node_free (writable);
    }

    std::printf ("parameters: %zu\n", parameters.size());

    // Checked before anything is instantiated. The block loop relies on it: operator[] on the map
    // would quietly add an empty entry for an unknown ID.
    for (const auto& setting : settings)
        if (parameters.count (setting.id) == 0)
            return fail ("unknown parameter ID '" + setting.id + "'");

    // The features the plug-in requires: URID map, options with the block length, bounded blocks.
    int32_t maxBlock = blockSize, minBlock = 1;
    const auto atomInt = urids.map (LV2_ATOM__Int);
    // The options hold pointers to maxBlock and minBlock, so these must outlive the instance. The
    // minimum is 1 because the last block is as short as the rest of the file. The zeroed entry
    // ends the array.
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
    };

    const LV2_Feature mapFeature { LV2_URID__map, &mapFeatureData };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &unmapFeatureData };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The list ends with a null pointer, as LV2 requires. The bounded block length feature is a
    // bare promise without data, which the loop keeps by never running more than blockSize frames.
    const LV2_Feature* features[] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvInstance* instance = lilv_plugin_instantiate (plugin, input.sampleRate, features);

    if (instance == nullptr)
        return fail ("the plug-in did not instantiate");

    // Ports, by kind and direction.
    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* enabledDesignation = lilv_new_uri (world, LV2_CORE_PREFIX "enabled");

    std::vector<float> inLeft (blockSize), inRight (blockSize), outLeft (blockSize), outRight (blockSize);
    // Left comes first, so the first audio port in each direction, by port index, becomes the left
    // channel.
    std::vector<float*> audioIns { inLeft.data(), inRight.data() }, audioOuts { outLeft.data(), outRight.data() };
    size_t nextIn = 0, nextOut = 0;
    AtomBuffer atomIn, atomOut;
    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    // One slot for every port, so that the port index is also the slot index; slots of audio and
    // atom ports stay unused. The size is final here, since the plug-in keeps pointers into this
    // vector.
    std::vector<float> controls (numPorts, 0.0f);
    // -1 stands for a plug-in that has no latency port.
    const auto latencyPort = lilv_plugin_has_latency (plugin) ? (int) lilv_plugin_get_latency_port_index (plugin) : -1;
    const LilvPort* enabledPort = lilv_plugin_get_port_by_designation (plugin, inputClass, enabledDesignation);

    for (uint32_t p = 0; p < numPorts; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            auto& list = isInput ? audioIns : audioOuts;
            auto& next = isInput ? nextIn : nextOut;

            // Keeps list[next] inside its two entries; too few ports are caught after the loop.
            if (next >= list.size())
                return fail ("the plug-in has more than two audio ports each way");

            lilv_instance_connect_port (instance, p, list[next++]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            lilv_instance_connect_port (instance, p, isInput ? atomIn.bytes() : atomOut.bytes());
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
            // Input controls start at the plug-in's own default. Output controls are connected the
            // same way, which is how the latency gets back to the host.
            controls[p] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
            lilv_node_free (defaultValue);

            // lv2:enabled counts the other way round from bypass: 1 processes, 0 bypasses. This
            // replaces the port's default.
            if (port == enabledPort)
                controls[p] = bypass ? 0.0f : 1.0f;

            lilv_instance_connect_port (instance, p, &controls[p]);
        }
    }

    if (nextIn != 2 || nextOut != 2)
        return fail ("the plug-in is not stereo in and out");

    // Without this check --bypass would have no effect, and the normally processed sound would be
    // written as the bypassed one.
    if (bypass && enabledPort == nullptr)
        return fail ("the plug-in has no lv2:enabled port for --bypass");

    LV2_Atom_Forge forge;
    // The forge looks up its atom types in the same map as the plug-in, so the types it writes are
    // the ones the plug-in recognises.
    lv2_atom_forge_init (&forge, &mapFeatureData);
    const auto patchSet = urids.map (LV2_PATCH__Set);
    const auto patchProperty = urids.map (LV2_PATCH__property);
    const auto patchValue = urids.map (LV2_PATCH__value);
    const auto atomChunk = urids.map (LV2_ATOM__Chunk);

    FloatWav::Audio output;
    output.sampleRate = input.sampleRate;
    const auto length = input.left.size();
    // Stays -1 if there is no latency port, or if the input is empty and no block runs.
    float latency = -1.0f;

    lilv_instance_activate (instance);

    for (size_t position = 0; position < length; position += (size_t) blockSize)
    {
        // The last block may be short: 48000 frames in blocks of 512 give 93 full blocks and one
        // of 384.
        const auto n = (uint32_t) std::min ((size_t) blockSize, length - position);
        std::copy_n (input.left.begin() + (std::ptrdiff_t) position, n, inLeft.begin());
        std::copy_n (input.right.begin() + (std::ptrdiff_t) position, n, inRight.begin());

        // The parameter changes go with the first block, as a host sends a session's settings.
        lv2_atom_forge_set_buffer (&forge, atomIn.bytes(), atomBufferBytes);
        LV2_Atom_Forge_Frame sequenceFrame;
        // The sequence is started afresh for each block, so blocks after the first carry a valid
        // but empty one and no message is sent twice. Unit 0 means that times count in frames.
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);

        if (position == 0)
            for (const auto& setting : settings)
            {
                const auto& parameter = parameters[setting.id];
                // Stretches 0..1 over the parameter's range: 0.75 in a range of -12 to 12 gives
                // -12 + 0.75 * 24 = 6.
                const auto value = (float) (parameter.minimum + setting.value * (parameter.maximum - parameter.minimum));
                LV2_Atom_Forge_Frame objectFrame;
                // Each event is a time stamp followed by its atom; frame 0 puts the change at the
                // start of the block. Frames must be popped in the reverse order of their opening,
                // the object before the sequence.
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &objectFrame, 0, patchSet);
                lv2_atom_forge_key (&forge, patchProperty);
                lv2_atom_forge_urid (&forge, urids.map (parameter.uri.c_str()));
                lv2_atom_forge_key (&forge, patchValue);
                lv2_atom_forge_float (&forge, value);
                lv2_atom_forge_pop (&forge, &objectFrame);
            }

        lv2_atom_forge_pop (&forge, &sequenceFrame);

        // The output port gets the whole buffer as its capacity before every run.
        atomOut.sequence()->atom.type = atomChunk;
        // An atom's size leaves out its own 8-byte header, so the capacity is 65536 - 8 = 65528.
        // The plug-in replaces the header with that of its own output, hence the reset.
        atomOut.sequence()->atom.size = (uint32_t) (atomBufferBytes - sizeof (LV2_Atom));

        lilv_instance_run (instance, n);

        // Only n frames are new; after a short block the rest of the buffers still holds the
        // previous one. The output is therefore exactly as long as the input, with the latency
        // left in.
        output.left.insert (output.left.end(), outLeft.begin(), outLeft.begin() + n);
        output.right.insert (output.right.end(), outRight.begin(), outRight.begin() + n);

        if (latencyPort >= 0)
            latency = controls[(size_t) latencyPort];
    }

    // LV2 wants deactivate before the instance is freed. The nodes follow, and the world goes last
    // because the nodes and the plug-in depend on it.
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);

    // Lv2Test.cpp looks for this line and the "parameters: " line by their beginnings, so their
    // wording must stay.
    std::printf ("latency: %d\n", (int) latency);

    lilv_node_free (enabledDesignation);
    lilv_node_free (inputClass);
    lilv_node_free (atomClass);
    lilv_node_free (controlClass);
    lilv_node_free (audioClass);
    lilv_node_free (uri);
    lilv_world_free (world);

    if (! FloatWav::write (files[1], output))
        return fail ("cannot write " + files[1]);

    return 0;
}
