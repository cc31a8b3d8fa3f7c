/*
 * Checks that the model's number text ignores the C library's locale. CommaLocale builds a German
 * numeric locale in a private folder and switches only the current thread to it for its own
 * lifetime. The test first confirms that C's own formatting now prints a comma. It then expects
 * the model's formatters, its float parser and a parameter's XML to keep using a dot. It skips
 * when no such locale can be built.
 */
#include "model/EngineContinuousParameter.h"
#include "model/NumberText.h"
#include "tests/model/TestSupport.h"
#include "model/ValueText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale.h>

namespace
{
// Hosts may run with a comma decimal separator. This test switches its own
// thread to one (the product never changes the locale) and checks that no
// number text changes.
class CommaLocale
{
public:
    CommaLocale()
    {
        const auto folder = testsupport::temporaryRoot().getChildFile ("locales");
        folder.createDirectory();

        juce::ChildProcess localedef;

        // localedef compiles the locale into the test's own folder, so no locale needs to be
        // installed on the host.
        juce::StringArray command { "localedef", "-i", "de_DE", "-f", "UTF-8" };
        command.add (folder.getChildFile ("de_DE.UTF-8").getFullPathName());

        if (! localedef.start (command))
            return;

        // Reading the output to its end waits for localedef to finish, so the compiled files exist
        // before newlocale looks for them.
        localedef.readAllProcessOutput();

        // LOCPATH points the C library at the private folder only for the one newlocale call, then
        // is removed again.
        setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
        // Only the numeric category is taken from de_DE; with a null base, every other category
        // comes from the POSIX locale.
        locale = newlocale (LC_NUMERIC_MASK, "de_DE.UTF-8", (locale_t) nullptr);
        unsetenv ("LOCPATH");

        if (locale != (locale_t) nullptr)
            previous = uselocale (locale);
    }

    ~CommaLocale()
    {
        if (locale != (locale_t) nullptr)
        {
            // The thread must stop using the locale before it is freed.
            uselocale (previous);
            freelocale (locale);
        }
    }

    bool isActive() const { return locale != (locale_t) nullptr; }

private:
    locale_t locale = (locale_t) nullptr;
    locale_t previous = (locale_t) nullptr;
};

TEST (Locale, NumberTextIgnoresACommaDecimalLocale)
{
    CommaLocale comma;

    if (! comma.isActive())
        GTEST_SKIP() << "no de_DE locale could be made here";

    char printed[32];
    snprintf (printed, sizeof (printed), "%.9g", 0.01);
    // Without a comma here, the checks below would pass without proving anything.
    ASSERT_STREQ (printed, "0,01") << "the comma locale is in force for C's formatting";

    EXPECT_EQ (kq::formatXmlNumber (0.01f), "0.00999999978");
    EXPECT_EQ (kq::formatFixed (-3.25, 2), "-3.25");
    EXPECT_EQ (kq::formatSignedWhole (12.0), "+12");
    EXPECT_EQ (kq::formatParameterValue (0.5f, 1500.0f, "Hz", true), "1.50 kHz");
    EXPECT_EQ (kq::formatParameterValue (0.5f, 0.0004f, "s", true), "0.40 ms");

    float value = 0.0f;
    ASSERT_TRUE (kq::parseFiniteFloat ("0.00999999978", value));
    EXPECT_EQ (value, 0.01f);

    auto catalogXml = juce::parseXML (R"(<param type="engine_continuous" name="t" unit="s" default="0.01"/>)");
    kq::EngineContinuousParameter parameter (*catalogXml, false);
    EXPECT_EQ (parameter.getFloat (3), 0.01f);
    EXPECT_EQ (parameter.createXml()->getStringAttribute ("user_value"), "0.00999999978");
}
} // namespace
