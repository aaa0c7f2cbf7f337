// Pictures as the file manager receives them: the model in the middle, transparent around it,
// the package's own picture when it carries one.
#include "model_formats.h"
#include "png_codec.h"
#include "thumbnail_support.h"
#include "thumbnailer.h"

namespace vorn::thumb {
namespace {

using test::Scratch;

std::string fixture(const std::string& name) {
    return std::string(test::fixtures_dir()) + "/" + name;
}

// Coarse colour classes for shaded pixels. Light changes how bright a face is, so blue_grey and
// neutral test how the channels relate; green and red are narrow because those cases look at flat
// embedded pictures.
enum class Tint { blue_grey, neutral, green, red };

::testing::AssertionResult has_tint(const std::uint8_t* p, Tint tint) {
    // Held as int so that the failure message prints numbers: a std::uint8_t sent to a stream
    // comes out as a character.
    int r = p[0], g = p[1], b = p[2];
    bool ok = false;
    switch (tint) {
        case Tint::blue_grey:
            // The colour 0xb7c7d8 is 183,199,216 and passes, since 216 > 193 and 199 > 183. At
            // half the light it is 91,99,108 and still passes, as 108 > 101. A pure grey fails on
            // the first comparison.
            ok = b > r + 10 && g > r && b >= g;
            break;
        case Tint::neutral:
            // The floor of 60 keeps black, and so an empty pixel of 0,0,0, from counting as a
            // neutral surface.
            ok = std::abs(r - g) <= 2 && std::abs(g - b) <= 2 && r > 60;
            break;
        case Tint::green:
            ok = g > 200 && r < 40 && b < 40;
            break;
        case Tint::red:
            ok = r > 200 && g < 40 && b < 40;
            break;
    }
    if (ok) return ::testing::AssertionSuccess();
    // Alpha is printed to help the reader but takes no part in the verdict, so a caller that needs
    // an opaque pixel has to check p[3] itself.
    return ::testing::AssertionFailure()
           << "pixel " << r << "," << g << "," << b << "," << int(p[3]);
}

// Expects a square image: `last` comes from the width and is used for rows as well. The two inner
// points, (2, 2) and (125, 2) at size 128, also catch a model that stops just short of the border.
void expect_transparent_corners(const Image& image) {
    int last = image.width - 1;
    for (auto [x, y] :
         {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}, {2, 2}, {last - 2, 2}}) {
        EXPECT_EQ(image.pixel(x, y)[3], 0) << "corner " << x << "," << y;
    }
}

// Runs each format through make_thumbnail at both sizes and checks three things in turn: the size,
// the colour in the middle, and how much of the frame the model fills.
TEST(Picture, ModelInTheMiddleTransparentCornersAtEachSize) {
    const std::pair<const char*, Tint> cases[] = {
        {"box-binary.stl", Tint::blue_grey}, {"box-text.stl", Tint::blue_grey},
        {"box.ply", Tint::blue_grey},        {"box.obj", Tint::blue_grey},
        {"assembly.3mf", Tint::neutral},
    };
    for (int size : {128, 256}) {
        for (const auto& [file, tint] : cases) {
            SCOPED_TRACE(std::string(file) + " at " + std::to_string(size));
            auto image = make_thumbnail(fixture(file), size, Limits{});
            // An ASSERT, because the lines below dereference the result. It leaves the whole test,
            // so a failure here also skips the remaining files and sizes.
            ASSERT_TRUE(image) << describe(image.error());
            ASSERT_EQ(image->width, size);
            ASSERT_EQ(image->height, size);
            const std::uint8_t* centre = image->pixel(size / 2, size / 2);
            EXPECT_EQ(centre[3], 255);
            EXPECT_TRUE(has_tint(centre, tint));
            expect_transparent_corners(*image);
            // Framed on the model: it reaches close to two opposite borders.
            auto c = test::coverage(*image);
            // The coverage bounds are inclusive, hence the + 1: columns 5 to 122 span 118 pixels.
            // The larger of the two directions is used because a model need not fill both.
            int span = std::max(c.right - c.left, c.bottom - c.top) + 1;
            // Integer arithmetic gives 108 of 128 pixels and 217 of 256 as the least span.
            EXPECT_GE(span, size * 85 / 100);
            EXPECT_LE(span, size);
        }
    }
}

TEST(Picture, EdgesAreAntialiased) {
    auto image = make_thumbnail(fixture("box-binary.stl"), 128, Limits{});
    ASSERT_TRUE(image);
    int partial = 0;
    // Alpha is the fourth byte of each pixel, so the walk starts at 3 and steps by 4. Hard edges
    // would leave only 0 and 255 here and a count of zero.
    for (std::size_t i = 3; i < image->rgba.size(); i += 4) {
        if (image->rgba[i] > 0 && image->rgba[i] < 255) ++partial;
    }
    EXPECT_GT(partial, 50);
}

TEST(Picture, StlAndThreeMfStandOnZObjStandsOnY) {
    // The same tall box along Z: upright from Z-up formats, lying down from Y-up ones.
    Scratch scratch;
    // Eight corners and six quads with indices from 1, as OBJ counts them: the same 1 by 1 by 4
    // box that box_stl and box_mesh are asked for, so the up axis is what differs between the
    // cases.
    std::string obj =
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 4\nv 1 0 4\nv 1 1 4\nv 0 1 4\n"
        "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 3 4 8 7\nf 2 3 7 6\nf 1 5 8 4\n";
    std::string threemf = test::package(
        scratch,
        test::model_xml("<object id=\"1\" type=\"model\">" + test::box_mesh(1, 1, 4) + "</object>",
                        "<item objectid=\"1\"/>"));
    const std::tuple<const char*, std::string, bool> cases[] = {
        {"tall.stl", test::box_stl(1, 1, 4), true},
        {"tall.3mf", threemf, true},
        {"tall.obj", obj, false},
    };
    for (const auto& [name, bytes, upright] : cases) {
        SCOPED_TRACE(name);
        auto image = make_thumbnail(scratch.file(name, bytes), 128, Limits{});
        ASSERT_TRUE(image) << describe(image.error());
        auto c = test::coverage(*image);
        int width = c.right - c.left + 1, height = c.bottom - c.top + 1;
        // The two bounds differ because the view is slanted. Along (-1, -1, -1) and without
        // perspective, the upright box measures about 1.4 wide by 4.1 high, nearly 1 to 3, while
        // the lying one is about 3.5 by 2.9, so there just the order of the two can be asked.
        if (upright) {
            EXPECT_GT(height, 2 * width);
        } else {
            EXPECT_GT(width, height);
        }
    }
}

TEST(Picture, GltfTakesItsMaterialsBaseColour) {
    // A quad facing +Z in a red material: seen from the front and above, red fills the middle.
    std::string json =
        R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
        R"("materials":[{"pbrMetallicRoughness":{"baseColorFactor":[1,0,0,1]}}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"material":0,"mode":6}]}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3"}],)"
        R"("bufferViews":[{"buffer":0,"byteLength":48}],"buffers":[{"byteLength":48,)"
        R"("uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAACAPwAAgD8AAAAAAAAAAAAAgD8AAAAA"}]})";
    Scratch scratch;
    auto image = make_thumbnail(scratch.file("red.gltf", json), 128, Limits{});
    ASSERT_TRUE(image) << describe(image.error());
    const std::uint8_t* centre = image->pixel(64, 64);
    EXPECT_EQ(centre[3], 255);
    // Asks for red to stand out rather than for an exact value, because the face is lit: 180,20,20
    // passes, as 180 > 80, while any grey or white fails.
    EXPECT_GT(centre[0], 2 * centre[1] + 40);
    // The material's green and blue factors are both 0, so shading has to leave the two channels
    // equal.
    EXPECT_EQ(centre[1], centre[2]);
}

// Where pixels of exactly one colour lie: how many, and the mean of their columns.
struct Spread {
    int count = 0;
    // Holds the sum of the columns during a scan and becomes the mean at its end. It stays 0 when
    // nothing matched, so look at `count` before trusting it.
    double mean_x = 0;
};

// Takes the colour as 0xRRGGBB with nothing above the red byte, since the red part is shifted but
// not masked. Half-covered edge pixels are left out by the demand for alpha 255, which makes the
// count one of whole pixels.
Spread spread_of(const Image& image, std::uint32_t rgb_hex) {
    Spread s;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.pixel(x, y);
            if (p[0] == (rgb_hex >> 16) && p[1] == ((rgb_hex >> 8) & 0xff) &&
                p[2] == (rgb_hex & 0xff) && p[3] == 255) {
                ++s.count;
                s.mean_x += x;
            }
        }
    }
    // Without the guard an absent colour would give 0/0, a NaN, and every later comparison of
    // means would be false.
    if (s.count > 0) s.mean_x /= s.count;
    return s;
}

// Pixels where one channel stands out from the other two, as a lit surface of that colour shows.
Spread dominant(const Image& image, int channel) {
    Spread s;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.pixel(x, y);
            // The other two channels are found by wrapping round: for blue, channel 2, they are 0
            // and 1.
            const int own = p[channel], a = p[(channel + 1) % 3], b = p[(channel + 2) % 3];
            // A dim red of 120,30,30 passes, as 120 > 100; yellow 200,200,0 counts for neither red
            // nor green. Two channels cannot both exceed twice the other, so a pixel is counted
            // for one channel at most.
            if (p[3] == 255 && own > 2 * a + 40 && own > 2 * b + 40) {
                ++s.count;
                s.mean_x += x;
            }
        }
    }
    if (s.count > 0) s.mean_x /= s.count;
    return s;
}

TEST(Picture, CadFilesShowTheirPartsInTheirColours) {
    if (!model_format_of("model.step")->thumbnail) GTEST_SKIP() << "built without the CAD reader";
    // The assembly's red block stands left of its blue one (along X); the cube is green; the IGES
    // and BREP boxes carry no colour and take the default one.
    auto assembly = make_thumbnail(fixture("two-blocks.step"), 256, Limits{});
    ASSERT_TRUE(assembly) << describe(assembly.error());
    expect_transparent_corners(*assembly);
    const Spread red = dominant(*assembly, 0), blue = dominant(*assembly, 2);
    // A twentieth of the picture, 3276 pixels: enough to show a real surface rather than a few
    // pixels along an edge.
    EXPECT_GT(red.count, 256 * 256 / 20);
    EXPECT_GT(blue.count, 256 * 256 / 20);
    EXPECT_LT(red.mean_x, blue.mean_x);
    // Neither block is green, so a single green pixel would mean that a part took a colour the
    // file does not give it.
    EXPECT_EQ(dominant(*assembly, 1).count, 0);

    const std::pair<const char*, Tint> single[] = {
        {"box.igs", Tint::blue_grey},
        {"box.brep", Tint::blue_grey},
    };
    for (const auto& [file, tint] : single) {
        SCOPED_TRACE(file);
        auto image = make_thumbnail(fixture(file), 128, Limits{});
        ASSERT_TRUE(image) << describe(image.error());
        expect_transparent_corners(*image);
        EXPECT_EQ(image->pixel(64, 64)[3], 255);
        EXPECT_TRUE(has_tint(image->pixel(64, 64), tint));
    }
    auto cube = make_thumbnail(fixture("cube.step"), 128, Limits{});
    ASSERT_TRUE(cube) << describe(cube.error());
    EXPECT_GT(dominant(*cube, 1).count, 128 * 128 / 10);
    // The two counts cannot be negative, so a sum of zero means that both are zero.
    EXPECT_EQ(dominant(*cube, 0).count + dominant(*cube, 2).count, 0);
}

TEST(Picture, CloudsShowTheirPointsInTheirOwnColoursUnlit) {
    // Each cloud's left half in one colour and its right half in another (the same colour for a
    // cloud without colours); X runs to the right on screen.
    struct Case {
        const char* file;
        std::uint32_t left, right;
        int per_half;  // points of each colour
    };
    const Case cases[] = {
        {"cloud.ply", 0xff0000, 0x0000ff, 24},
        {"cloud.glb", 0x00ff00, 0xffff00, 12},
        {"vertices.obj", 0xb7c7d8, 0xb7c7d8, 5},
    };
    for (int size : {128, 256}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(size));
            auto image = make_thumbnail(fixture(c.file), size, Limits{});
            ASSERT_TRUE(image) << describe(image.error());
            expect_transparent_corners(*image);
            // An exact match works here because points are drawn without shading. For vertices.obj
            // both halves share one colour, so both spreads are equal and the order check below is
            // skipped.
            Spread left = spread_of(*image, c.left), right = spread_of(*image, c.right);
            // Every point covers a whole pixel at least, in its colour as it is, without light.
            EXPECT_GE(left.count, c.per_half);
            EXPECT_GE(right.count, c.per_half);
            if (c.left != c.right) {
                // The means must lie an eighth of the picture apart, 16 columns at 128 and 32 at
                // 256, so that a chance difference between mixed colours does not pass.
                EXPECT_LT(left.mean_x + size / 8, right.mean_x);
            }
            auto covered = test::coverage(*image);
            int span = std::max(covered.right - covered.left, covered.bottom - covered.top) + 1;
            EXPECT_GE(span, size * 85 / 100);
            EXPECT_LE(span, size);
        }
    }
}

TEST(Picture, ANearerPointHidesAFartherOne) {
    // Two points on the line of sight, the red one nearer the camera, which looks along
    // (-1, -1, -1); a third point frames the picture.
    Scratch scratch;
    // The rows are blue at the origin, red at (1, 1, 1) and green at (-5, 0, 5). Green's offset is
    // at right angles to the line of sight, so it lies beside the other two and gives the picture
    // an extent.
    std::string ply =
        "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
        "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
        "end_header\n0 0 0 0 0 255\n1 1 1 255 0 0\n-5 0 5 0 255 0\n";
    for (const char* order : {"blue first", "red first"}) {
        SCOPED_TRACE(order);
        std::string bytes = ply;
        if (std::string(order) == "red first") {
            // Both rows are 13 characters long, so they can trade places without moving the rest
            // of the text. Each point keeps its position and colour; just the drawing order
            // changes, which tells a depth test from "the last one drawn wins".
            std::swap_ranges(bytes.begin() + long(bytes.find("0 0 0 0 0 255")),
                             bytes.begin() + long(bytes.find("0 0 0 0 0 255")) + 13,
                             bytes.begin() + long(bytes.find("1 1 1 255 0 0")));
        }
        auto image = make_thumbnail(scratch.file("two.ply", bytes), 128, Limits{});
        ASSERT_TRUE(image) << describe(image.error());
        EXPECT_GT(spread_of(*image, 0xff0000).count, 0);
        // Not one blue pixel may remain: the nearer point has to cover the farther one whole.
        EXPECT_EQ(spread_of(*image, 0x0000ff).count, 0);
    }
}

// Makes an opaque picture of one colour given as 0xRRGGBB. The narrowing casts keep the low byte:
// 0xff8040 shifted by 8 is 0xff80, stored as 0x80.
std::string solid_png(int width, int height, std::uint32_t rgb_hex) {
    Image image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = std::uint8_t(rgb_hex >> 16);
        image.rgba[i + 1] = std::uint8_t(rgb_hex >> 8);
        image.rgba[i + 2] = std::uint8_t(rgb_hex);
        image.rgba[i + 3] = 255;
    }
    return *encode_png(image);
}

TEST(EmbeddedPicture, APackagesOwnPictureIsUsedScaledToSize) {
    const std::string box_model =
        test::model_xml("<object id=\"1\" type=\"model\">" + test::box_mesh(1, 1, 1) + "</object>",
                        "<item objectid=\"1\"/>");
    const std::string thumbnail_type =
        "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;
        Tint centre;
    };
    Scratch scratch;
    // Keeps the root relationship to the model beside the one to the thumbnail, so the package
    // still leads to its model.
    auto rels = [&](const std::string& thumbnail_target) {
        return test::relationships(test::ROOT_RELATIONSHIP + "<Relationship Target=\"" +
                                   thumbnail_target + "\" Id=\"t\" Type=\"" + thumbnail_type +
                                   "\"/>");
    };
    // The centre colour tells which source was used. In the second case the usual name holds red
    // and the relationship's target green, so green proves that the relationship goes first.
    // Neutral means that the model itself was drawn.
    const Case cases[] = {
        {"metadata thumbnail",
         {{"Metadata/thumbnail.png", solid_png(64, 32, 0x00ff00)}},
         Tint::green},
        {"relationship before the usual name",
         {{"_rels/.rels", rels("/Metadata/Custom.PNG")},
          {"Metadata/thumbnail.png", solid_png(64, 32, 0xff0000)},
          {"Metadata/Custom.PNG", solid_png(64, 32, 0x00ff00)}},
         Tint::green},
        {"slicer plate picture",
         {{"Metadata/plate_1.png", solid_png(512, 256, 0xff0000)}},
         Tint::red},
        {"a picture that is no PNG draws the model",
         {{"Metadata/thumbnail.png", std::string("\xff\xd8\xff\xe0 not a png", 14)}},
         Tint::neutral},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> entries{
            {"[Content_Types].xml", "<Types/>"},
            {"_rels/.rels", test::relationships(test::ROOT_RELATIONSHIP)},
            {"3D/3dmodel.model", box_model}};
        for (const auto& entry : c.entries) {
            // An entry of the same name replaces the default one. Appending would put two
            // `_rels/.rels` into the package and leave the choice between them to the reader.
            auto same = std::find_if(entries.begin(), entries.end(),
                                     [&](auto& e) { return e.first == entry.first; });
            if (same != entries.end())
                same->second = entry.second;
            else
                entries.push_back(entry);
        }
        std::string path = scratch.file("pictured.3mf", test::zip_bytes(scratch, entries));
        // The pictures are 64 and 512 wide, so these sizes cover both enlarging and reducing.
        for (int size : {128, 256}) {
            auto image = make_thumbnail(path, size, Limits{});
            ASSERT_TRUE(image) << describe(image.error());
            ASSERT_EQ(image->width, size);
            ASSERT_EQ(image->height, size);
            EXPECT_TRUE(has_tint(image->pixel(size / 2, size / 2), c.centre));
            // The drawn model is left out because it has a transparent margin and would fail the
            // check at the left border.
            if (c.centre != Tint::neutral) {
                // A picture twice as wide as tall fills the width and is centred in height.
                EXPECT_EQ(image->pixel(0, size / 2)[3], 255);
                // At 128 the picture is 128 by 64 and covers rows 32 to 95, so row 30 is clear and
                // row 34 opaque. The two rows of slack allow for smoothing at the edge.
                EXPECT_EQ(image->pixel(size / 2, size / 4 - 2)[3], 0);
                EXPECT_EQ(image->pixel(size / 2, size / 4 + 2)[3], 255);
            }
        }
    }
}

TEST(Picture, SizeOutsideTheRangeIsRefused) {
    // Zero, a negative number and the first value past the upper limit. The file itself is a good
    // one, so the refusal can come from the size alone.
    for (int size : {0, -5, MAX_SIZE + 1}) {
        auto image = make_thumbnail(fixture("box.obj"), size, Limits{});
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().kind, ErrorKind::usage);
    }
}

}  // namespace
}  // namespace vorn::thumb
