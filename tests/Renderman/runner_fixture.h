// Test fixture for running the built procedural through the scene runner:
// writes caches and a scene into a temporary folder, runs the runner and
// reads the requests of its output back.
#pragma once

#include <Partio.h>

#include "../support/test_process.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace runner {

// One value of a request: a number, a string, or an array of either.
struct Value
{
    bool is_array = false;
    bool is_string = false;
    double number = 0;
    std::string text;
    std::vector<double> numbers;
    std::vector<std::string> strings;
};

struct Request
{
    std::string name;
    std::vector<Value> args;
};

// Tokeniser for the ASCII RIB the runner writes: request names, numbers,
// strings with escapes, arrays and comments.
inline std::vector<Request> ParseRib(const std::string& text)
{
    std::vector<Request> requests;
    size_t i = 0;
    const size_t n = text.size();
    Value* array = nullptr;
    auto add = [&](Value v) {
        if (requests.empty())
            return;
        requests.back().args.push_back(std::move(v));
    };
    while (i < n) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '#') {
            while (i < n && text[i] != '\n')
                ++i;
        } else if (c == '[') {
            Value v;
            v.is_array = true;
            add(v);
            array = requests.empty() ? nullptr : &requests.back().args.back();
            ++i;
        } else if (c == ']') {
            array = nullptr;
            ++i;
        } else if (c == '"') {
            std::string s;
            ++i;
            while (i < n && text[i] != '"') {
                if (text[i] == '\\' && i + 1 < n) {
                    ++i;
                    const char e = text[i];
                    s += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    s += text[i];
                }
                ++i;
            }
            ++i;
            if (array) {
                array->is_string = true;
                array->strings.push_back(s);
            } else {
                Value v;
                v.is_string = true;
                v.text = s;
                add(v);
            }
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            size_t j = i;
            while (j < n && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
                ++j;
            const std::string word = text.substr(i, j - i);
            // Non-finite values are written as words inside value arrays.
            if (array && (word == "nan" || word == "inf" || word == "infinity")) {
                array->numbers.push_back(std::strtod(word.c_str(), nullptr));
                i = j;
                continue;
            }
            requests.push_back(Request{word, {}});
            array = nullptr;
            i = j;
        } else {
            size_t j = i;
            while (j < n && !std::isspace(static_cast<unsigned char>(text[j])) && text[j] != ']' &&
                   text[j] != '[' && text[j] != '"')
                ++j;
            const double number = std::strtod(text.substr(i, j - i).c_str(), nullptr);
            if (array) {
                array->numbers.push_back(number);
            } else {
                Value v;
                v.number = number;
                add(v);
            }
            i = j;
        }
    }
    return requests;
}

// A points primitive of the output: its particle count and named values.
struct Points
{
    std::vector<std::string> tokens;
    std::vector<Value> values;
    const Value* Find(const std::string& token) const
    {
        for (size_t i = 0; i < tokens.size(); ++i)
            if (tokens[i] == token)
                return &values[i];
        return nullptr;
    }
    size_t Count() const
    {
        const Value* p = Find("P");
        return p ? p->numbers.size() / 3 : 0;
    }
};

inline Points AsPoints(const Request& r)
{
    Points p;
    for (size_t i = 0; i + 1 < r.args.size(); i += 2) {
        p.tokens.push_back(r.args[i].text);
        p.values.push_back(r.args[i + 1]);
    }
    return p;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A particle written to a test cache.
struct Particle
{
    float x, y, z;
    float vx, vy, vz;
    int id;
};

struct Expansion
{
    int exit_code = -1;  // the runner's exit status; -1 when it did not exit normally
    std::string rib;     // the runner's output file
    std::string stdout_text;
    std::string stderr_text;
    std::vector<Request> requests;

    std::vector<Points> AllPoints() const
    {
        std::vector<Points> all;
        for (const Request& r : requests)
            if (r.name == "Points")
                all.push_back(AsPoints(r));
        return all;
    }
    int CountRequests(const std::string& name) const
    {
        int count = 0;
        for (const Request& r : requests)
            count += r.name == name;
        return count;
    }
};

// A temporary folder holding the caches and scenes of one test.
class Folder
{
public:
    Folder() : path_(test_process::MakeScratchFolder("motefall_run_")) {}
    ~Folder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    // Writes a cache of position, velocity and id; `with_id` or
    // `with_position` false leaves that attribute out.
    std::string WriteCache(const std::string& name, const std::vector<Particle>& particles,
                           bool with_id = true, bool with_position = true) const
    {
        const std::string file = File(name);
        Partio::ParticlesDataMutable* data = Partio::create();
        Partio::ParticleAttribute pos;
        if (with_position)
            pos = data->addAttribute("position", Partio::VECTOR, 3);
        const Partio::ParticleAttribute vel = data->addAttribute("velocity", Partio::VECTOR, 3);
        Partio::ParticleAttribute id;
        if (with_id)
            id = data->addAttribute("id", Partio::INT, 1);
        data->addParticles(static_cast<int>(particles.size()));
        for (size_t i = 0; i < particles.size(); ++i) {
            const Particle& q = particles[i];
            if (with_position) {
                float* p = data->dataWrite<float>(pos, static_cast<int>(i));
                p[0] = q.x;
                p[1] = q.y;
                p[2] = q.z;
            }
            float* v = data->dataWrite<float>(vel, static_cast<int>(i));
            v[0] = q.vx;
            v[1] = q.vy;
            v[2] = q.vz;
            if (with_id)
                data->dataWrite<int>(id, static_cast<int>(i))[0] = q.id;
        }
        Partio::write(file.c_str(), *data);
        data->release();
        return file;
    }

#if defined(MOTEFALL_RIBEXPAND)
    // Runs the runner on a scene made of `body` inside a frame and world,
    // with the given shutter lines before the world; `shell` is run in the
    // same shell first (to set limits, say).
    Expansion Expand(const std::string& body, const std::string& options = "Shutter 0 0\n",
                     const std::string& shell = "") const
    {
        const std::string scene = File("scene.rib");
        {
            std::ofstream out(scene);
            out << "Option \"searchpath\" \"procedural\" [\"" << MOTEFALL_PROCEDURAL_DIR
                << "\"]\n"
                << options << "FrameBegin 1\nWorldBegin\n"
                << body << "\nWorldEnd\nFrameEnd\n";
        }
        Expansion run;
        const std::string out_rib = File("out.rib");
        std::remove(out_rib.c_str());
        using test_process::Quote;
        const std::string command = test_process::InFolder(
            path_, (shell.empty() ? "" : shell + " ") + test_process::Program(MOTEFALL_RIBEXPAND) + " -o " + Quote(out_rib) + " " + Quote(scene) +
                       " >" + Quote(File("stdout.txt")) + " 2>" + Quote(File("stderr.txt")));
        run.exit_code = test_process::Run(command);
        run.rib = ReadFile(out_rib);
        run.stdout_text = ReadFile(File("stdout.txt"));
        run.stderr_text = ReadFile(File("stderr.txt"));
        run.requests = ParseRib(run.rib);
        return run;
    }
#endif

    // A DynamicLoad request of the procedural with the given parameters.
    static std::string Procedural(const std::string& params)
    {
        return "Procedural \"DynamicLoad\" [\"motefall_procedural\" \"" + params +
               "\"] [-100 100 -100 100 -100 100]";
    }

private:
    std::string path_;
};

// `count` particles on a line, ids from `first_id`, all moving along +x.
inline std::vector<Particle> Line(int count, int first_id, float y = 0.0f)
{
    std::vector<Particle> particles;
    for (int i = 0; i < count; ++i)
        particles.push_back(
            Particle{static_cast<float>(i), y, 0.0f, 1.0f, 0.0f, 0.0f, first_id + i});
    return particles;
}

}  // namespace runner
