// The parameter block: defaults, the "--key value" parser and the canonical
// text form.
#include "param.h"

#include <boost/lexical_cast.hpp>
#include <pystring/pystring.h>

#include <cmath>
#include <cstdio>
#include <iostream>

const char* const mtf_param::particle_types[5] = {"particle", "blobby", "patch", "sphere",
                                                  "disk"};
const char* const mtf_param::radius_spaces[3] = {"raster", "object", "world"};

mtf_param::mtf_param()
    : file(),
      type(0),
      radius(1.0f),
      radius_scale(1.0f),
      radius_space_code(0),
      velocity("velocity"),
      velocity_scale(1.0f),
      partitions(1),
      merge_partitions(false),
      replicate(0),
      jitter(0.0f),
      jitter_adaptive(false),
      max_jitter(-1.0f)
{
}

std::vector<std::string> RemoveEmptyStrings(std::vector<std::string>& items)
{
    std::vector<std::string> kept;
    kept.reserve(items.size());
    for (const std::string& item : items) {
        std::string stripped = pystring::strip(item);
        if (!stripped.empty())
            kept.push_back(stripped);
    }
    return kept;
}

namespace {

// Index of `word` in `table`, or -1.
template <size_t N>
int table_index(const char* const (&table)[N], const std::string& word)
{
    for (size_t i = 0; i < N; ++i)
        if (word == table[i])
            return static_cast<int>(i);
    return -1;
}

// The conversion also reads "nan" and "inf" words, which are no number forms
// of stream extraction; finite words out of range fail already.
template <typename T>
bool is_number_form(T value)
{
    return std::isfinite(static_cast<double>(value));
}

// Converts `word` into `target`; on failure `target` keeps its value.
template <typename T>
bool convert(const std::string& word, T& target)
{
    try {
        const T value = boost::lexical_cast<T>(word);
        if (!is_number_form(value))
            return false;
        target = value;
        return true;
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
}

template <typename T>
std::string to_text(T value)
{
    return boost::lexical_cast<std::string>(value);
}

}  // namespace

void mtf_param::from_string(const std::string& text)
{
    std::vector<std::string> pieces;
    pystring::split(text, pieces, "--", -1);
    std::vector<std::string> items = RemoveEmptyStrings(pieces);

    bool ok = true;
    std::string failed_key, failed_text;
    for (const std::string& item : items) {
        std::vector<std::string> split_words;
        pystring::split(item, split_words, "", -1);
        std::vector<std::string> words = RemoveEmptyStrings(split_words);
        if (words.empty())
            continue;
        const std::string& key = words[0];

        // The flags need no value; a value word after them is ignored.
        if (key == "merge_partitions") {
            merge_partitions = true;
            continue;
        }
        if (key == "jitter_adaptive" || key == "adaptive_jitter") {
            jitter_adaptive = true;
            continue;
        }

        const bool has_value = words.size() > 1;
        static const char* const valued_keys[] = {
            "file",           "type",       "radius",    "radius_scale",
            "max_jitter",     "radius_space", "velocity", "velocity_scale",
            "partitions",     "replicate",  "jitter"};
        if (table_index(valued_keys, key) < 0)
            continue;  // unknown keys are ignored silently
        if (!has_value) {
            // A key that needs a value but has none is read as a failed
            // conversion: it is reported and ends the parse.
            ok = false;
            failed_key = key;
            break;
        }
        const std::string& value = words[1];

        if (key == "file") {
            file = value;
        } else if (key == "type") {
            int code = table_index(particle_types, value);
            if (code >= 0)
                type = code;
        } else if (key == "radius_space") {
            int code = table_index(radius_spaces, value);
            if (code >= 0)
                radius_space_code = code;
        } else if (key == "velocity") {
            velocity = value;
        } else if (key == "radius") {
            ok = convert(value, radius);
        } else if (key == "radius_scale") {
            ok = convert(value, radius_scale);
        } else if (key == "max_jitter") {
            ok = convert(value, max_jitter);
        } else if (key == "velocity_scale") {
            ok = convert(value, velocity_scale);
        } else if (key == "partitions") {
            ok = convert(value, partitions);
        } else if (key == "replicate") {
            ok = convert(value, replicate);
        } else if (key == "jitter") {
            ok = convert(value, jitter);
        }
        if (!ok) {
            failed_key = key;
            failed_text = value;
            break;
        }
    }

    if (!ok) {
        // The first line is the one scripts know; the second says which
        // item stopped the parse, since the items after it are lost.
        std::cerr << "motefall: Error parsing parameter string.\n";
        std::cerr << "motefall: Could not read the value of --" + failed_key + ": \"" + failed_text +
                         "\"\n";
        std::cerr.flush();
    }

    // A single partition without replicas has nothing to merge.
    if (partitions == 1 && replicate <= 1)
        merge_partitions = false;
}

std::string mtf_param::as_string() const
{
    std::string text;
    text += "--file " + file + " ";
    text += "--radius " + to_text(radius) + " ";
    text += "--radius_scale " + to_text(radius_scale) + " ";
    text += "--max_jitter " + to_text(max_jitter) + " ";
    text += std::string("--radius_space ") + radius_space() + " ";
    if (!velocity.empty())
        text += "--velocity " + velocity + " ";
    text += "--velocity_scale " + to_text(velocity_scale) + " ";
    text += std::string("--type ") + particle_type() + " ";
    text += "--partitions " + to_text(partitions) + " ";
    if (merge_partitions)
        text += "--merge_partitions ";
    text += "--replicate " + to_text(replicate) + " ";
    text += "--jitter " + to_text(jitter) + " ";
    if (jitter_adaptive)
        text += "--jitter_adaptive ";
    return text;
}

const char* mtf_param::particle_type() const
{
    if (type >= 0 && type < 5)
        return particle_types[type];
    return particle_types[0];
}

const char* mtf_param::radius_space() const
{
    if (radius_space_code >= 0 && radius_space_code < 3)
        return radius_spaces[radius_space_code];
    return radius_spaces[0];
}
