// The parameter block of one procedural instance: its settings, parsed from
// the procedural's parameter string, and the name tables of its enumerations.
#pragma once

#include <string>
#include <vector>

class mtf_param
{
public:
    mtf_param();

    // Parses "--key value --key value ..." over the current fields. A value
    // that fails its number conversion stops the parse with the error line on
    // standard error, then a line naming the key and the unread text; the
    // fields already set keep their new values.
    void from_string(const std::string& text);

    // The canonical text of the block; always ends with one space.
    std::string as_string() const;

    // Name of `type`; "particle" for any code outside the table.
    const char* particle_type() const;
    // Name of the width space code; "raster" for any code outside the table.
    const char* radius_space() const;

    std::string file;
    int type;
    float radius;
    float radius_scale;
    int radius_space_code;  // the width space: 0 raster, 1 object, 2 world
    std::string velocity;
    float velocity_scale;
    int partitions;
    bool merge_partitions;
    int replicate;
    float jitter;
    bool jitter_adaptive;
    float max_jitter;

    static const char* const particle_types[5];
    static const char* const radius_spaces[3];
};

// Strips every element of whitespace and drops those that become empty; the
// input is left unchanged.
std::vector<std::string> RemoveEmptyStrings(std::vector<std::string>& items);
