#pragma once
// Player files as someone else may write them, shaped to cost the game's
// reader most: the bounds tests check what is read or refused, the
// benchmarks what reading them costs.

#include "engine/script/PropertyStore.h"
#include "tests/support/CollidingIds.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace test {

// The piece repeated until the text holds about that many bytes.
inline std::string PiecesOf(const std::string& piece, size_t bytes)
{
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes)
        text += piece;
    return text;
}

// Attributes a0="" a1="" ... in one tag.
inline std::string Attributes(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"\"";
    return text;
}

// The most ids that RepeatedIds may give within the bounds on parts (each
// child is three: the element, its id and its text).
inline int MostRepeatedIds()
{
    return static_cast<int>(Ov2::PropertyStore::kUntrustedFileParts / 6) - 1;
}

// A node of children that each id comes to twice: first in one order, then
// in the other.
inline std::string RepeatedIds(int ids)
{
    std::string text = "<root><Level id=\"level\">";
    for (int i = 0; i < ids; ++i)
        text += "<Integer id=\"k" + std::to_string(i) + "\">1</Integer>";
    for (int i = ids - 1; i >= 0; --i)
        text += "<Integer id=\"k" + std::to_string(i) + "\">2</Integer>";
    return text + "</Level></root>";
}

// Markup that the bounds' count would take for one comment while the parser
// reads what follows it: after a character reference that the parser reads
// up to the next ";", or a declaration whose quoted value holds "<!--".
inline std::string HiddenBehindAReference(const std::string& markup)
{
    return "&#x<!--x1;" + markup + "-->";
}

inline std::string HiddenBehindADeclaration(const std::string& markup)
{
    return "<?xml version='><!--' ?>" + markup + "-->";
}

// A file's text, and whether the game loads it.
struct HostileFile {
    const char* what;
    std::function<std::string()> text;
    bool loads;
};

// Saved games that Continue reads: those the bounds refuse, and those
// within them.
inline std::vector<HostileFile> HostileSavedGames()
{
    return {
        {"one element of 150,000 attributes",
         [] { return "<root><Level id=\"level\"" + Attributes(150000) + "/></root>"; }, false},
        {"8 MB of empty elements", [] { return "<root>" + PiecesOf("<a/>", 8u << 20) + "</root>"; }, false},
        {"8 MB of comments, texts and other markup",
         [] { return "<root>" + PiecesOf("x<!---->x<!>", 8u << 20) + "</root>"; }, false},
        {"8 MB of closing tags after the root, each markup of its own",
         [] { return "<root/>" + PiecesOf("</a>", 8u << 20); }, false},
        {"22 MB of bytes that are not UTF-8, three times as many once mended",
         [] { return "<root><Level id=\"level\" a=\"" + std::string(22u << 20, '\xff') + "\"/></root>"; }, false},
        {"17 MB of text in one value",
         [] { return "<root><Level id=\"level\" a=\"" + std::string(17u << 20, 'x') + "\"/></root>"; }, false},
        {"1 MB of repeated ids in one node",
         [] {
             return "<root><Level id=\"level\">" + PiecesOf("<Integer id=\"a\">1</Integer>", 1u << 20) +
                    "</Level></root>";
         },
         false},
        {"an element of the most attributes, its id one of them",
         [] {
             return "<root><Level id=\"level\"" +
                    Attributes(static_cast<int>(Ov2::PropertyStore::kUntrustedElementAttributes) - 1) +
                    "/></root>";
         },
         true},
        {"repeated ids up to the bound", [] { return RepeatedIds(MostRepeatedIds()); }, true},
        {"30,000 attributes behind a character reference",
         [] {
             return "<root><Level id=\"level\">" + HiddenBehindAReference("<a" + Attributes(30000) + "/>") +
                    "</Level></root>";
         },
         false},
        {"3 million empty elements behind a declaration's quoted value",
         [] {
             return "<root><Level id=\"level\">" + HiddenBehindADeclaration(PiecesOf("<a/>", 12u << 20)) +
                    "</Level></root>";
         },
         false},
        {"a character reference up to a later \";\"", [] { return "<root a='&#x' b='x1;'/>"; }, false},
        {"a character reference of no digits", [] { return "<root>&#;</root>"; }, false},
        {"a declaration of an unquoted value", [] { return "<?xml version=1.0 ?><root/>"; }, true},
        {"a declaration's value holding a reference up to a later \";\"",
         [] { return "<?xml version='&#x' a='x1;' ?><root/>"; }, false},
        {"a style sheet, and references in a comment",
         [] { return "<?xml-stylesheet href='a b'?><root><!--&#x--></root>"; }, true},
        {"a declaration's value holding a \">\"", [] { return "<?XML version='1>' ?><root/>"; }, false},
        {"character references and the declaration as the game writes them",
         [] {
             return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><root><Level id=\"level\" "
                    "a=\"&#x0A;&#x1F;&#65;&amp;&apos;\">&#x09;&lt;</Level></root>";
         },
         true},
    };
}

// The files that the game reads at every start.
enum class StartUpFile { kPlayerList, kProfile, kHighScores };

struct HostileStartUpFile {
    StartUpFile file;
    HostileFile contents;
};

// Players that the list of many players holds (and can be written back
// with).
constexpr int kManyPlayers = 500;

// Start-up files that the bounds refuse, and the longest player list the
// game takes.
inline std::vector<HostileStartUpFile> HostileStartUpFiles()
{
    return {
        {StartUpFile::kPlayerList,
         {"the player list of 200 KB of attributes",
          [] { return "<root><Players id=\"players\" version=\"1.0\"" + Attributes(20000) + "/></root>"; }, false}},
        {StartUpFile::kPlayerList,
         {"the player list of many players",
          [] {
              std::string text =
                  "<root><Players id=\"players\" version=\"1.0\" currentplayer=\"p1\"><Vector id=\"playernames\">";
              for (int i = 0; i < kManyPlayers; ++i)
                  text += "<Player name=\"p" + std::to_string(i) + "\"/>";
              return text + "</Vector></Players></root>";
          },
          true}},
        {StartUpFile::kProfile,
         {"a profile of 8 MB of empty elements",
          [] {
              return "<root><String id=\"version\">1.0</String><Node id=\"player\">" + PiecesOf("<a/>", 8u << 20) +
                     "</Node></root>";
          },
          false}},
        {StartUpFile::kPlayerList,
         {"the player list nested 60,000 deep behind a declaration's quoted value",
          [] {
              return "<root><Players id=\"players\" version=\"1.0\">" +
                     HiddenBehindADeclaration(PiecesOf("<a>", 180000)) + "</Players></root>";
          },
          false}},
        {StartUpFile::kPlayerList,
         {"the player list nested 60,000 deep behind a character reference",
          [] {
              return "<root><Players id=\"players\" version=\"1.0\">" +
                     HiddenBehindAReference(PiecesOf("<a>", 180000)) + "</Players></root>";
          },
          false}},
        {StartUpFile::kHighScores,
         {"the high scores of 200 KB of attributes",
          [] {
              return "<root><HighScoreTables id=\"highscoretables\" version=\"v1\"" + Attributes(20000) +
                     "/></root>";
          },
          false}},
    };
}

// Files of one value at the edges of a file's bounds, in bytes that are all
// blanks, all character references, or blanks and one byte that is not
// UTF-8.
enum class ValueShape { kBlanks, kReferences, kNotUtf8 };

constexpr const char kShapedHead[] = "<root><Node id=\"n\" v=\"";
constexpr const char kShapedTail[] = "\"/></root>";
constexpr size_t kShapedMarkup = sizeof kShapedHead - 1 + sizeof kShapedTail - 1;

// A file of that many bytes: one value of the shape's bytes.
inline std::string ShapedFile(ValueShape shape, size_t bytes)
{
    const size_t fill = bytes - kShapedMarkup;
    std::string text = kShapedHead;
    text.reserve(bytes);
    if (shape == ValueShape::kReferences)
        text += PiecesOf("&quot;", fill / 6 * 6) + std::string(fill % 6, ' ');
    else
        text += std::string(fill, ' ');
    if (shape == ValueShape::kNotUtf8)
        text.back() = '\xff';
    return text + kShapedTail;
}

struct ShapeAtItsEdge {
    const char* what;
    ValueShape shape;
    size_t largest;
};

// The largest file of each shape whose text is within the bounds (every
// "&quot;" keeps one byte of six; the byte that is not UTF-8 is kept as
// three).
inline std::vector<ShapeAtItsEdge> ShapesAtTheEdges(const Ov2::PropertyStore::UntrustedBounds& bounds)
{
    return {
        {"blanks", ValueShape::kBlanks, std::min(bounds.fileBytes, bounds.textBytes)},
        {"references", ValueShape::kReferences, std::min(bounds.fileBytes, 6 * bounds.textBytes - 5 * kShapedMarkup)},
        {"a byte not UTF-8", ValueShape::kNotUtf8, std::min(bounds.fileBytes, bounds.textBytes - 2)},
    };
}

// Ids that share one hash under the standard library's string hash, as
// many as the bounds on parts take for children of one node (each two
// parts: its element and its id).
inline std::vector<std::string> CollidingIdsWithinParts()
{
    return CollidingIds(Ov2::PropertyStore::kUntrustedFileParts / 2 - 10);
}

// One node of children of those ids, as many as a file of fileBytes holds;
// children tells how many.
inline std::string CollidingIdsFile(const std::vector<std::string>& ids, size_t fileBytes, size_t& children)
{
    std::string text = "<root><Node id=\"n\">";
    const std::string end = "</Node></root>";
    children = 0;
    for (const std::string& id : ids) {
        const std::string child = "<a id=\"" + XmlAttributeText(id) + "\"/>";
        if (text.size() + child.size() + end.size() > fileBytes)
            break;
        text += child;
        ++children;
    }
    return text + end;
}

} // namespace test
