/*
 * Exercises CorvaneKeychain against a running Secret Service and confirms what it stored from
 * outside, by running secret-tool as a second client. The tests share one service name and keep
 * out of each other's way by using different account names. The last test switches to the
 * in-memory mode through an environment variable and then back, so the same process can reach the
 * real keyring again afterwards.
 */
#include "app/platform/CorvaneKeychain.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace corvane;

namespace {

// The separation checks append ".other" to this name to get a service under which nothing was
// saved.
const std::string service = "com.corvane.terminal.tests";

// Runs secret-tool, an independent client of the same Secret Service.
std::string secretTool(const std::string& arguments, const std::string& input = {})
{
    // Without input, error output is dropped and a missing item shows up as an empty string. With
    // input, printf pipes the secret in without a trailing newline, which would otherwise become
    // part of the stored text.
    const std::string command = input.empty() ? "secret-tool " + arguments + " 2>/dev/null"
                                              : "printf '%s' '" + input + "' | secret-tool " + arguments;
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        // fgets stops at a newline or after 255 characters, so longer output arrives in pieces
        // that are joined here.
        while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
            out += buffer.data();
        ::pclose(pipe);
    }
    return out;
}

} // namespace

TEST(CorvaneKeychain, storesTrimmedTextThatAnotherClientReads)
{
    const std::string account = "ai-provider/openAI/api-key";
    // save returns the text as stored: the two leading spaces and the newline are gone.
    EXPECT_EQ(CorvaneKeychain::save("  sk-test-123\n", service, account), "sk-test-123");
    EXPECT_EQ(CorvaneKeychain::read(service, account), "sk-test-123");
    EXPECT_EQ(secretTool("lookup service " + service + " account " + account), "sk-test-123");
    EXPECT_EQ(CorvaneKeychain::read(service, "ai-provider/google/api-key"), "") << "accounts are separate";
    EXPECT_EQ(CorvaneKeychain::read(service + ".other", account), "") << "services are separate";
}

TEST(CorvaneKeychain, saveReplacesAndBlankTextDeletes)
{
    const std::string account = "replace";
    CorvaneKeychain::save("first", service, account);
    CorvaneKeychain::save("second", service, account);
    EXPECT_EQ(CorvaneKeychain::read(service, account), "second");
    // The search lists all matching items, so finding "first" would mean the second save had added
    // an item beside the old one.
    EXPECT_EQ(secretTool("search --all service " + service + " account " + account).find("first"), std::string::npos);
    // Text that trims to nothing removes the item instead of storing an empty secret.
    EXPECT_EQ(CorvaneKeychain::save(" \t\n ", service, account), "");
    EXPECT_EQ(CorvaneKeychain::read(service, account), "");
    EXPECT_EQ(secretTool("lookup service " + service + " account " + account), "");
}

TEST(CorvaneKeychain, deleteRemovesTheItemAndIgnoresMissingOnes)
{
    const std::string account = "delete";
    CorvaneKeychain::save("gone soon", service, account);
    CorvaneKeychain::deleteItem(service, account);
    EXPECT_EQ(CorvaneKeychain::read(service, account), "");
    // A repeated delete and a delete of an unknown account must both return quietly; an exception
    // would fail the test.
    CorvaneKeychain::deleteItem(service, account);
    CorvaneKeychain::deleteItem(service, "never-stored");
}

TEST(CorvaneKeychain, readsItemsThatOtherToolsStored)
{
    const std::string account = "planted";
    secretTool("store --label=planted service " + service + " account " + account, "from-secret-tool");
    EXPECT_EQ(CorvaneKeychain::read(service, account), "from-secret-tool");
    CorvaneKeychain::deleteItem(service, account);
    EXPECT_EQ(secretTool("lookup service " + service + " account " + account), "");
}

TEST(CorvaneKeychain, lookupTellsAMissingItemFromAnEmptyReadAndErrorsDescribeThemselves)
{
    // read gives "" for a missing item, while lookup gives nullopt.
    EXPECT_EQ(CorvaneKeychain::lookup(service, "never-stored"), std::nullopt);
    CorvaneKeychain::save("present", service, "lookup");
    EXPECT_EQ(CorvaneKeychain::lookup(service, "lookup"), "present");
    CorvaneKeychain::deleteItem(service, "lookup");
    EXPECT_EQ(CorvaneKeychain::lookup(service, "lookup"), std::nullopt);
    // With no message the text is built from the code; with one, the message stands alone.
    EXPECT_STREQ(CorvaneKeychainError(-25300).what(), "OSStatus -25300");
    EXPECT_STREQ(CorvaneKeychainError(2, "No such secret collection").what(), "No such secret collection");
    // Equality goes by the code, so different messages still compare equal.
    EXPECT_EQ(CorvaneKeychainError(2, "a"), CorvaneKeychainError(2, "b"));
}

TEST(CorvaneKeychain, inMemoryModeKeepsItemsInTheProcessOnly)
{
    ::setenv("XCTestConfigurationFilePath", "", 1);
    EXPECT_TRUE(CorvaneKeychain::isInMemory());
    EXPECT_EQ(CorvaneKeychain::save(" value \n", service, "memory"), "value");
    EXPECT_EQ(CorvaneKeychain::read(service, "memory"), "value");
    EXPECT_EQ(CorvaneKeychain::read(service + ".other", "memory"), "") << "services are separate";
    // secret-tool runs as another process and cannot see this one's memory, so it would find the
    // value only in the keyring.
    EXPECT_EQ(secretTool("lookup service " + service + " account memory"), "") << "nothing reached the keyring";
    EXPECT_EQ(CorvaneKeychain::save("  ", service, "memory"), "");
    EXPECT_EQ(CorvaneKeychain::lookup(service, "memory"), std::nullopt);
    CorvaneKeychain::save("again", service, "memory");
    CorvaneKeychain::deleteItem(service, "memory");
    EXPECT_EQ(CorvaneKeychain::read(service, "memory"), "");
    ::unsetenv("XCTestConfigurationFilePath");
    // The mode follows the variable at the time of the call and is not fixed at first use.
    EXPECT_FALSE(CorvaneKeychain::isInMemory());
}
