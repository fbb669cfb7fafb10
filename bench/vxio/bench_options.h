// The command line of a benchmark that does not link Qt: "--name VALUE" options and flags, nothing else.
// Anything it does not know is refused, so that a mistyped option never runs a long benchmark with the
// defaults; --help prints the usage and runs nothing.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxbench {

struct Option {
    const char* name;      // without the dashes
    const char* valueName; // nullptr for a flag
    std::string help;
    // Takes the value (a flag gets an empty one); false refuses it.
    std::function<bool(std::string_view)> take;
};

inline std::function<bool(std::string_view)> intValue(int& into, int least, int most) {
    return [&into, least, most](std::string_view text) {
        int v = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (error != std::errc() || end != text.data() + text.size() || v < least || v > most)
            return false;
        into = v;
        return true;
    };
}

inline std::function<bool(std::string_view)> doubleValue(double& into, double least, double most) {
    return [&into, least, most](std::string_view text) {
        const std::string copy(text);
        char* end = nullptr;
        const double v = std::strtod(copy.c_str(), &end);
        if (copy.empty() || *end != '\0' || !std::isfinite(v) || v < least || v > most)
            return false;
        into = v;
        return true;
    };
}

inline std::function<bool(std::string_view)> choiceValue(std::string& into,
                                                         std::vector<std::string> choices) {
    return [&into, choices = std::move(choices)](std::string_view text) {
        for (const std::string& c : choices)
            if (text == c) {
                into = c;
                return true;
            }
        return false;
    };
}

inline std::function<bool(std::string_view)> flag(bool& into) {
    return [&into](std::string_view) {
        into = true;
        return true;
    };
}

enum class Parsed { Run, Help, Refused };

// The exit status of a parse that ends the program (help printed: 0, an option refused: 2); nothing
// when the bench is to run.
inline std::optional<int> endingStatus(Parsed parsed) {
    if (parsed == Parsed::Run)
        return std::nullopt;
    return parsed == Parsed::Help ? 0 : 2;
}

// Parses argv; on Help the usage is on stdout, on Refused the reason is on stderr.
inline Parsed parseOptions(int argc, char** argv, const char* description,
                           const std::vector<Option>& options) {
    const char* program = argc > 0 ? argv[0] : "bench";
    const auto usage = [&](std::FILE* to) {
        std::fprintf(to, "Usage: %s [options]\n%s\n\nOptions:\n", program, description);
        for (const Option& o : options) {
            std::string left = std::string("  --") + o.name;
            if (o.valueName)
                left += std::string(" ") + o.valueName;
            std::fprintf(to, "%-24s %s\n", left.c_str(), o.help.c_str());
        }
        std::fprintf(to, "%-24s %s\n", "  --help", "print this text and exit");
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--help" || word == "-h") {
            usage(stdout);
            return Parsed::Help;
        }
        const Option* known = nullptr;
        std::string_view value;
        bool valueGiven = false;
        if (word.starts_with("--")) {
            std::string_view name = word.substr(2);
            if (const auto eq = name.find('='); eq != std::string_view::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
                valueGiven = true;
            }
            for (const Option& o : options)
                if (name == o.name)
                    known = &o;
        }
        if (!known) {
            std::fprintf(stderr, "%s: unknown option \"%s\" (--help lists them)\n", program, argv[i]);
            return Parsed::Refused;
        }
        if (known->valueName && !valueGiven) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s: --%s needs %s\n", program, known->name, known->valueName);
                return Parsed::Refused;
            }
            value = argv[++i];
        } else if (!known->valueName && valueGiven) {
            std::fprintf(stderr, "%s: --%s takes no value\n", program, known->name);
            return Parsed::Refused;
        }
        if (!known->take(value)) {
            std::fprintf(stderr, "%s: --%s does not take \"%.*s\" (%s)\n", program, known->name,
                         int(value.size()), value.data(), known->help.c_str());
            return Parsed::Refused;
        }
    }
    return Parsed::Run;
}

} // namespace vxbench
