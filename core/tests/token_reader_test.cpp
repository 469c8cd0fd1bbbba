/*
 * Tests for TokenReader, which splits an open FILE into whitespace-separated tokens, counts lines
 * for error prefixes, rejects tokens longer than kMaxTokenLength, and can save and restore its
 * read position. Each test writes a file into a TempDir, opens it through OpenFile and drives one
 * reader with next, skip, position, restore and syncFile.
 */
#include "core/TokenReader.h"

#include "core/tests/TestSupport.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Status = TokenReader::Status;

// Closes the FILE when the test scope ends; fopen may fail and leave file null, so the destructor
// checks it first.
struct OpenFile {
    explicit OpenFile(const std::string &path) : file(std::fopen(path.c_str(), "r")) {}
    ~OpenFile()
    {
        if (file)
            std::fclose(file);
    }
    FILE *file;
};

// Reads until next returns anything but Token and leaves that status in last, so a caller can tell
// End from TooLong; each view is copied into its own string.
std::vector<std::string> allTokens(TokenReader &reader, Status &last)
{
    std::vector<std::string> tokens;
    std::string_view token;
    while ((last = reader.next(token)) == Status::Token)
        tokens.emplace_back(token);
    return tokens;
}

TEST(TokenReader, SplitsOnAnyWhitespaceAndCountsLines)
{
    TempDir dir;
    OpenFile in(dir.write("t.txt", "  alpha\tbeta\r\n\n gamma\v\fdelta"));
    TokenReader reader(in.file, "t.txt");
    std::string_view token;
    ASSERT_EQ(reader.next(token), Status::Token);
    EXPECT_EQ(token, "alpha");
    ASSERT_EQ(reader.next(token), Status::Token);
    EXPECT_EQ(token, "beta");
    ASSERT_EQ(reader.next(token), Status::Token);
    EXPECT_EQ(token, "gamma");
    EXPECT_EQ(reader.line(), 3);
    EXPECT_EQ(reader.where(), "t.txt: line 3: ");
    ASSERT_EQ(reader.next(token), Status::Token);
    EXPECT_EQ(token, "delta"); // the last token needs no separator after it
    EXPECT_EQ(reader.next(token), Status::End);
    EXPECT_EQ(reader.next(token), Status::End);
}

// Tokens up to the limit survive being cut by the buffer's end; one byte more
// is an error, however long the token goes on.
TEST(TokenReader, LongTokensAcrossTheBufferEdgeAndOverLongTokens)
{
    TempDir dir;
    const std::string longest(TokenReader::kMaxTokenLength, 'x');
    // The longest allowed token starts 100 bytes before the buffer's end, so the first buffer cuts
    // it.
    std::string text(TokenReader::kBufferSize - 100, ' ');
    text += longest + " tail";
    {
        OpenFile in(dir.write("edge.txt", text));
        TokenReader reader(in.file, "edge.txt");
        Status last;
        const std::vector<std::string> tokens = allTokens(reader, last);
        EXPECT_EQ(last, Status::End);
        ASSERT_EQ(tokens.size(), 2u);
        EXPECT_EQ(tokens[0], longest);
        EXPECT_EQ(tokens[1], "tail");
    }
    // One byte over the limit, then three buffers long; the leading "a" still reads as a token.
    for (size_t length : {TokenReader::kMaxTokenLength + 1, size_t(3) * TokenReader::kBufferSize}) {
        OpenFile in(dir.write("long.txt", "a " + std::string(length, '7') + " b"));
        TokenReader reader(in.file, "long.txt");
        std::string_view token;
        ASSERT_EQ(reader.next(token), Status::Token);
        EXPECT_EQ(reader.next(token), Status::TooLong) << length;
    }
}

TEST(TokenReader, RestoresASavedPosition)
{
    TempDir dir;
    std::string text = "h1 h2\n";
    for (int i = 0; i < 30000; ++i)
        text += std::to_string(i) + (i % 10 == 9 ? "\n" : " ");
    OpenFile in(dir.write("p.txt", text));
    TokenReader reader(in.file, "p.txt");
    std::string_view token;
    reader.next(token);
    reader.next(token);
    // Taken after the two header tokens, just before "0".
    const TokenReader::Position mark = reader.position();
    size_t skipped = 0;
    // 30000 numbers remain, so asking for 100000 stops at End with 30000 counted.
    EXPECT_EQ(reader.skip(100000, skipped), Status::End);
    EXPECT_EQ(skipped, 30000u);
    ASSERT_TRUE(reader.restore(mark));
    ASSERT_EQ(reader.next(token), Status::Token);
    EXPECT_EQ(token, "0");
    EXPECT_EQ(reader.line(), 2);
    // The FILE* itself can be handed back at the read point.
    ASSERT_TRUE(reader.syncFile());
    char word[16] = {};
    ASSERT_EQ(std::fscanf(in.file, "%15s", word), 1);
    EXPECT_STREQ(word, "1");
}

} // namespace
