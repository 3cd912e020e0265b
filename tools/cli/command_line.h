// Command-line handling shared by the tools: CLI11 parsing with one behaviour for --help,
// --version and usage errors, so that every tool answers them alike.
#ifndef MOTEFALL_COMMAND_LINE_H
#define MOTEFALL_COMMAND_LINE_H

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace motefall_cli {

// Exit status of a command line the tool cannot run.
constexpr int usageStatus = 2;

// Prints `text` on standard output; 0, or 1 when it could not be written (a closed pipe).
inline int printOut(const std::string& text, const char* tool)
{
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write to standard output\n", tool);
        return 1;
    }
    return 0;
}

// "<tool>: <why>" and the usage text on standard error; returns the usage status.
inline int badUsage(const char* tool, const std::string& why, const std::string& usage)
{
    std::string text = std::string(tool) + ": " + why + "\n" + usage;
    std::fputs(text.c_str(), stderr);
    return usageStatus;
}

// Help in the tools' shape: their usage text first, then the description, options and footer.
class Formatter : public CLI::Formatter {
public:
    explicit Formatter(std::string usage) : usage_(std::move(usage)) {}
    std::string make_description(const CLI::App* app) const override
    {
        return usage_ + CLI::Formatter::make_description(app);
    }
    std::string make_usage(const CLI::App*, std::string) const override { return ""; }

private:
    std::string usage_;
};

// Parses the command line. Returns -1 when the tool should run; otherwise the status to exit with:
// after --help (the help of the subcommand named, if any) or --version, printed on standard output,
// 0; after a usage error, 2.
inline int parse(CLI::App& app, int argc, char** argv, const char* tool, const std::string& usage)
{
    auto formatter = std::make_shared<Formatter>(usage);
    app.formatter(formatter);
    // Options start with '-' everywhere: on Windows too a word starting with '/' is a name.
    app.allow_windows_style_options(false);
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        command->formatter(formatter);
        command->allow_windows_style_options(false);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return printOut(app.help(), tool);
    } catch (const CLI::CallForAllHelp&) {
        return printOut(app.help("", CLI::AppFormatMode::All), tool);
    } catch (const CLI::CallForVersion& e) {
        return printOut(std::string(e.what()) + "\n", tool);
    } catch (const CLI::ParseError& e) {
        return badUsage(tool, e.what(), usage);
    }
    return -1;
}

} // namespace motefall_cli

#endif
