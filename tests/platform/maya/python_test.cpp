// Python through MGlobal: statements share __main__'s namespace, values come back
// as integers or text, and exceptions are reported without ending the host.
#include <maya/MGlobal.h>

#include "MHostPython.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs Python statements inside the test process through MGlobal and checks the three things that
// come back: a status, a value as an integer or as text, and what is printed on stderr. text wraps
// the call that returns a string and passes on the caller's status pointer, which may be null.
// Names set by one statement stay in __main__ for the next, so the order of statements within a
// test matters.
std::string text(const char* statement, MStatus* status = nullptr)
{
    return MGlobal::executePythonCommandStringResult(statement, false, false, status).asChar();
}

TEST(HostPython, StatementsShareTheMainNamespace)
{
    ASSERT_FALSE(MGlobal::executePythonCommand("shared_value = 41").error());
    int result = 0;
    ASSERT_FALSE(MGlobal::executePythonCommand("shared_value + 1", result).error());
    EXPECT_EQ(result, 42);
    // The status of the next two calls is not checked, so the starting value has to differ from
    // the expected one: 0 must become 1, then 1 must become 0.
    result = 0;
    MGlobal::executePythonCommand("\"shared_value\" in locals()", result, false, false);
    EXPECT_EQ(result, 1);
    MGlobal::executePythonCommand("\"never_defined\" in locals()", result, false, false);
    EXPECT_EQ(result, 0);
    // Importing __main__ by name must reach the same module that the statements run in, not a
    // second namespace.
    EXPECT_EQ(text("__import__('__main__').shared_value"), "41");
    EXPECT_EQ(text("__name__"), "__main__");
}

TEST(HostPython, IntegerResultNeedsAnIntegerValue)
{
    // 7 is a marker. A text, a number too large for int (2 ** 40) and an assignment without a
    // value must each fail and leave it as it was.
    int result = 7;
    EXPECT_TRUE(MGlobal::executePythonCommand("'seven'", result).error());
    EXPECT_TRUE(MGlobal::executePythonCommand("2 ** 40", result).error());
    EXPECT_TRUE(MGlobal::executePythonCommand("x_int = 3", result).error());
    EXPECT_EQ(result, 7);
    // Python's bool is a kind of int, so True counts as an integer and gives 1.
    EXPECT_FALSE(MGlobal::executePythonCommand("True", result).error());
    EXPECT_EQ(result, 1);
    // A closing semicolon does not turn the expression into a statement without a value.
    EXPECT_FALSE(MGlobal::executePythonCommand("-5;", result).error());
    EXPECT_EQ(result, -5);
}

TEST(HostPython, StringResults)
{
    ASSERT_FALSE(MGlobal::executePythonCommand("def echo(s):\n    return s\n").error());
    struct Case {
        const char* statement;
        const char* expected;
    };
    // Backslashes are doubled for C++, so Python sees '50%\nnext' and makes the line end itself.
    // The percent sign must come through as plain text. U+00E9 comes back as UTF-8, the two bytes
    // c3 a9.
    const Case cases[] = {
        {"'a' + 'b'", "ab"},
        {"echo(\"quote \\\" and \\\\ backslash\");", "quote \" and \\ backslash"},
        {"echo('50%\\nnext')  ;  ", "50%\nnext"},
        {"12 * 2", "24"},
        {"[1, 'x']", "[1, 'x']"},
        {"None", ""},
        {"assigned = 5;", ""},
        {"echo('caf\\u00e9')", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        MStatus status;
        EXPECT_EQ(text(c.statement, &status), c.expected) << c.statement;
        EXPECT_FALSE(status.error()) << c.statement;
    }
}

TEST(HostPython, ExceptionsArePrintedCountedAndSurvived)
{
    // The counter runs on across tests in one process, so only the difference is compared.
    const int before = MHostPython::errorCount();
    // SystemExit would normally end the process, and "def broken(:" fails before anything runs.
    // Both must be handled like the division by zero.
    for (const char* statement : {"1 / 0", "raise SystemExit(3)", "def broken(:", "undefined_name"}) {
        testing::internal::CaptureStderr();
        MStatus status;
        EXPECT_EQ(text(statement, &status), "");
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(status.error()) << statement;
        EXPECT_FALSE(printed.empty()) << statement;
    }
    EXPECT_EQ(MHostPython::errorCount(), before + 4);

    testing::internal::CaptureStderr();
    MGlobal::executePythonCommand("def fails():\n    raise KeyError('missing')\nfails()\n");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Traceback (most recent call last):"), std::string::npos) << printed;
    // The function's name appears only if the stack below the top-level call is printed too.
    EXPECT_NE(printed.find("in fails"), std::string::npos) << printed;
    EXPECT_NE(printed.find("KeyError: 'missing'"), std::string::npos) << printed;
}

}  // namespace
