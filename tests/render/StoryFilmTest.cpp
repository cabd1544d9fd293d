// The demo story's films as the game decodes them: lit as the story is, at
// dusk by lamplight, with no patch of green light; and their last picture,
// which the end film leaves on the screen, without the skip caption that
// the picture before it still shows.
#include "engine/render/LibavDecoder.h"
#include "support/FilmLooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Ov2;

TEST(StoryFilms, AreLampLitAndEndOnAPictureWithoutTheSkipCaption)
{
    for (const char* film : {"movies/workshop.avi", "movies/end.avi"}) {
        SCOPED_TRACE(film);
        LibavDecoder decoder;
        ASSERT_TRUE(decoder.Open(std::string(OV_TEST_SOURCE_DIR) + "/../data/" + film, false, 44100, 2));
        const int width = decoder.GetWidth(), height = decoder.GetHeight();
        ASSERT_EQ(width, 1024);
        ASSERT_EQ(height, 768);
        std::vector<LibavDecoder::Picture> pictures;
        std::vector<int16_t> sound;
        std::vector<uint32_t> beforeLast, last;
        std::vector<std::string> green;
        int count = 0;
        for (bool more = true; more;) {
            more = decoder.DecodeStep(pictures, sound);
            for (LibavDecoder::Picture& picture : pictures) {
                const test::GreenestPatch patch = test::FindGreenestPatch(picture.pixels, width, height);
                if (patch.Green())
                    green.push_back("at " + std::to_string(picture.timeMs) + " ms: " + patch.Describe());
                beforeLast.swap(last);
                last.swap(picture.pixels);
                ++count;
            }
            pictures.clear();
        }
        EXPECT_GE(count, 100);
        EXPECT_EQ(green, std::vector<std::string>{});
        EXPECT_TRUE(test::HasSkipCaption(test::CaptionBox(beforeLast, width))) << "the skip is offered to the end";
        EXPECT_FALSE(test::HasSkipCaption(test::CaptionBox(last, width)));
    }
}
