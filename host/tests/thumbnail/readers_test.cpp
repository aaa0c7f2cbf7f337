// The readers against the files the UI's import is tested with, and against bad input.
#include "readers.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "input_file.h"
#include "model_formats.h"
#include "thumbnail_support.h"

namespace vorn::thumb {
namespace {

using test::Scratch;

std::string fixture(const std::string& name) {
    return std::string(test::fixtures_dir()) + "/" + name;
}

// The stats the viewer reports for each shared fixture, by file, one line per part.
std::map<std::string, std::vector<PartStats>> viewer_stats() {
    // Each record is a file name, three counts and the three sides of a box: "a.stl 8 12 0 1 2 3"
    // would be 8 vertices, 12 faces, no points and a box of 1 by 2 by 3. Reading stops at the end
    // or at the first record that does not parse.
    std::map<std::string, std::vector<PartStats>> out;
    std::istringstream lines(test::read_file(fixture("stats.txt")));
    std::string file;
    PartStats stats;
    float x, y, z;
    while (lines >> file >> stats.vertices >> stats.faces >> stats.points >> x >> y >> z) {
        // The same object serves each record, so the box has to be emptied first or it would grow
        // to hold the boxes of all records before it.
        stats.box = {};
        // The file gives the box's size and not its place, so the box is put at the origin.
        // Compare box.size() with it, not its corners.
        stats.box.add(Vec3{0, 0, 0});
        stats.box.add(Vec3{x, y, z});
        // A file with several parts has several records, and their order here is the order in
        // which the reader must return its parts.
        out[file].push_back(stats);
    }
    return out;
}

TEST(SharedFixtures, EachReaderReportsWhatTheViewerReports) {
    auto expected = viewer_stats();
    // An absent or empty list would leave the loop with nothing to compare and the test would
    // pass, so the number of files is checked first.
    ASSERT_GE(expected.size(), 11u) << "the exported fixtures are missing";
    for (const auto& [file, parts] : expected) {
        SCOPED_TRACE(file);
        // A build without the CAD reader declines the CAD fixtures (FormatsWithoutAThumbnail...).
        if (!model_format_of(file)->thumbnail) continue;
        auto model = read_model_file(fixture(file), Limits{});
        ASSERT_TRUE(model) << describe(model.error());
        // Has to hold before the loop, which uses one index for both lists.
        ASSERT_EQ(model->parts.size(), parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(model->parts[i].vertices, parts[i].vertices);
            EXPECT_EQ(model->parts[i].faces, parts[i].faces);
            EXPECT_EQ(model->parts[i].points, parts[i].points);
            Vec3 got = model->parts[i].box.size(), want = parts[i].box.size();
            EXPECT_NEAR(got.x, want.x, 1e-5);
            EXPECT_NEAR(got.y, want.y, 1e-5);
            EXPECT_NEAR(got.z, want.z, 1e-5);
        }
        // A cloud is drawn as its points alone, a file of faces as its triangles alone.
        const bool cloud = parts[0].points > 0;
        // Together with the next line: exactly one of the two lists is filled. A reader that gave
        // both would have its points drawn over its faces.
        EXPECT_EQ(model->triangles.empty(), cloud);
        EXPECT_EQ(model->points.empty(), !cloud);
        // The shared fixtures fit within the default limits, so no reader has a reason to thin
        // them out or to stop early.
        EXPECT_FALSE(model->decimated);
        EXPECT_FALSE(model->partial);
    }
}

// The axis travels with the model because the positions are left as the file has them; the picture
// is turned upright from it later. A wrong value here would show as a model lying on its side.
TEST(SharedFixtures, UpAxisFollowsTheFormat) {
    const std::pair<const char*, UpAxis> cases[] = {
        {"box-binary.stl", UpAxis::z}, {"two-objects.3mf", UpAxis::z}, {"box.obj", UpAxis::y},
        {"box.ply", UpAxis::y},        {"triangle.glb", UpAxis::y},
    };
    for (const auto& [file, up] : cases) {
        auto model = read_model_file(fixture(file), Limits{});
        ASSERT_TRUE(model) << file;
        EXPECT_EQ(model->up, up) << file;
    }
}

TEST(SharedFixtures, BuildItemsArePlacedAndComponentsFollowed) {
    // The second item of two-objects.3mf is moved 10 along X; the assembly's parts sit at the
    // origin in parts.model, reached through "p:path".
    auto model = read_model_file(fixture("two-objects.3mf"), Limits{});
    ASSERT_TRUE(model);
    Box all;
    // The box is taken over the triangles themselves and not over the parts, so it shows where the
    // placed geometry really ends up.
    for (const Triangle& t : model->triangles) {
        for (const Vec3& p : t.p) all.add(p);
    }
    EXPECT_FLOAT_EQ(all.min.x, 0);
    // The first box spans 0 to 1 and the second, moved by 10, spans 10 to 11. A lost transform
    // would give 1 here.
    EXPECT_FLOAT_EQ(all.max.x, 11);
    EXPECT_EQ(model->triangles.size(), 24u);

    auto assembly = read_model_file(fixture("assembly.3mf"), Limits{});
    ASSERT_TRUE(assembly) << describe(assembly.error());
    // Two boxes of 12 triangles. A component that was not followed into the other model would
    // leave 12 or none.
    EXPECT_EQ(assembly->triangles.size(), 24u);
}

TEST(Cad, EachFileIsDrawnAsItsFacesInItsColours) {
    if (!model_format_of("model.step")->thumbnail) GTEST_SKIP() << "built without the CAD reader";
    struct Case {
        const char* file;
        std::size_t triangles;
        Vec3 size;  // of the whole model, its parts where the file places them
        // The distinct colours in the order in which the triangles first show them; the comparison
        // below depends on that order.
        std::vector<Colour> colours;
        bool one_solid;  // whose triangles all face away from the model's middle
    };
    const Case cases[] = {
        {"cube.step", 12, {10, 10, 10}, {rgb(0x00ff00)}, true},
        {"two-blocks.step", 24, {50, 20, 40}, {rgb(0xff0000), rgb(0x0000ff)}, false},
        {"box.igs", 12, {10, 20, 30}, {DEFAULT_COLOUR}, false},
        {"box.brep", 12, {30, 20, 10}, {DEFAULT_COLOUR}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto model = read_model_file(fixture(c.file), Limits{});
        ASSERT_TRUE(model) << describe(model.error());
        ASSERT_EQ(model->triangles.size(), c.triangles);
        Box all;
        std::vector<Colour> colours;
        // Gathers the extent and the distinct colours in one pass. The linear search is fine for
        // the one or two colours a file has here.
        for (const Triangle& t : model->triangles) {
            for (const Vec3& p : t.p) all.add(p);
            if (std::find(colours.begin(), colours.end(), t.colour) == colours.end())
                colours.push_back(t.colour);
        }
        EXPECT_NEAR(all.size().x, c.size.x, 1e-4);
        EXPECT_NEAR(all.size().y, c.size.y, 1e-4);
        EXPECT_NEAR(all.size().z, c.size.z, 1e-4);
        EXPECT_EQ(colours, c.colours);
        // Every triangle faces out of its solid (reversed faces turned): its normal points away
        // from the box's middle.
        const Vec3 middle{(all.min.x + all.max.x) / 2, (all.min.y + all.max.y) / 2,
                          (all.min.z + all.max.z) / 2};
        // The test for outward faces needs one convex solid around the middle. With two blocks the
        // shared middle lies between them, and an inner side that faces outward from its own block
        // would point towards it.
        if (c.one_solid) {
            for (const Triangle& t : model->triangles) {
                // The corners run counter-clockwise seen from outside, which makes this product
                // point outward. Its length does not matter, as just the sign is used.
                const Vec3 normal = cross(t.p[1] - t.p[0], t.p[2] - t.p[0]);
                // On the cube's side at x = 10 the normal is (100, 0, 0) and a corner lies 5 from
                // the middle along X, which gives 500. Swapping two corners would give -500.
                EXPECT_GT(dot(normal, t.p[0] - middle), 0);
            }
        }
    }
}

TEST(Cad, DamagedFilesAreRefusedAsDamaged) {
    if (!model_format_of("model.step")->thumbnail) GTEST_SKIP() << "built without the CAD reader";
    // Cuts a real file in the middle, so it starts with a valid header and fails later, deeper in
    // the reader than the files of plain words do.
    const auto half = [](const std::string& file) {
        const std::string whole = test::read_file(fixture(file));
        return whole.substr(0, whole.size() / 2);
    };
    const std::pair<const char*, std::string> cases[] = {
        {"half.step", half("two-blocks.step")},
        {"half.igs", half("box.igs")},
        {"half.brep", half("box.brep")},
        {"empty.stp", ""},
        {"words.iges", "not an IGES file at all\n"},
        {"words.brep", "DBRep_DrawableShape\n\nCASCADE Topology V1\nLocations x\n"},
        // Found by the fuzz target: OpenCASCADE's reader looped for ever on it.
        {"letters.brep", test::read_file(std::string(test::regressions_dir()) +
                                         "/brep-letters-where-an-edge-names-its-range.brep")},
        // Found by the fuzz target: OpenCASCADE's transfer followed the missing point into a
        // null pointer.
        {"missing.step", test::read_file(std::string(test::regressions_dir()) +
                                         "/step-vertex-at-an-entity-it-lacks.step")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        Scratch scratch;
        auto model = read_model_file(scratch.file(name, bytes), Limits{});
        // The message dereferences the model, which is allowed because it is built just when the
        // assertion fails, that is, when there is a model.
        ASSERT_FALSE(model) << "read " << model->triangles.size() << " triangles";
        // A CAD file cut in half counts as malformed, unlike an STL or PLY cut short, which the
        // BadInput table expects as truncated.
        EXPECT_EQ(model.error().kind, ErrorKind::malformed) << describe(model.error());
    }
}

// OpenCASCADE's parser cannot be stopped: a file too large to read within the time budget is
// refused before it starts, and the budget stops the transfer and the tessellation between steps.
TEST(Cad, TheBudgetsStopALargeOrSlowFile) {
    if (!model_format_of("model.step")->thumbnail) GTEST_SKIP() << "built without the CAD reader";
    // Each fixture tried with this limit has to be larger than 1000 bytes, or it would be read as
    // usual.
    Limits small;
    small.max_cad_file = 1000;
    Limits no_time;
    no_time.time = std::chrono::milliseconds(0);
    // The two kinds tell when the refusal came: too_slow is judged by the file's size before
    // parsing, out_of_time by the clock afterwards. A CAD file whose time has run out gives no
    // model at all, where an STL gives the part read so far.
    const std::tuple<const char*, Limits, ErrorKind> cases[] = {
        {"two-blocks.step", small, ErrorKind::too_slow},
        {"box.igs", small, ErrorKind::too_slow},
        {"box.brep", small, ErrorKind::too_slow},
        {"two-blocks.step", no_time, ErrorKind::out_of_time},
        {"box.igs", no_time, ErrorKind::out_of_time},
    };
    for (const auto& [file, limits, kind] : cases) {
        SCOPED_TRACE(file);
        auto model = read_model_file(fixture(file), limits);
        ASSERT_FALSE(model) << "read " << model->triangles.size() << " triangles";
        EXPECT_EQ(model.error().kind, kind) << describe(model.error());
    }
}

// Reads from memory and picks the format by the extension in `name`. It throws on an error because
// the ASSERT macros work only in functions that return void; the test framework reports the
// exception as a failure.
Model read_text(const std::string& name, const std::string& bytes, const Limits& limits = {}) {
    auto model = read_model_bytes(
        name, {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, limits);
    if (!model) throw std::runtime_error(describe(model.error()));
    // Moves the model out of the result, which spares a copy of its triangles and points.
    return std::move(*model);
}

// A PLY of three points. Each row must hold x, y and z and then one value for each line of
// `colour_properties`, in that order. The face element is declared with a count of 0, so a cloud
// is recognised by having no faces and not by a missing declaration.
std::string cloud_ply(const std::string& colour_properties, const std::string& rows) {
    return "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
           "property float z\n" +
           colour_properties +
           "element face 0\nproperty list uchar int vertex_indices\nend_header\n" + rows;
}

// Files of points without faces: each is drawn as its points, in the colours the viewer shows,
// and counted in points.
TEST(Clouds, EachIsReadAsItsPointsInTheirColours) {
    const Colour red = rgb(0xff0000), blue = rgb(0x0000ff), green = rgb(0x00ff00),
                 yellow = rgb(0xffff00);
    struct Case {
        const char* name;
        // A function rather than a finished model, so that reading happens inside the loop and an
        // exception is reported under the name of its case.
        std::function<Model()> read;
        std::uint64_t points, vertices, faces;
        // May be shorter than the cloud: the loop compares just the colours listed, and the full
        // number of points is checked apart.
        std::vector<Colour> colours;  // of the first points, in the file's order
    };
    const Case cases[] = {
        {"coloured PLY",
         [] { return *read_model_file(fixture("cloud.ply"), Limits{}); },
         48,
         48,
         0,
         {red, red, red, red, blue, blue, blue, blue}},
        {"PLY without colours",
         [] { return read_text("plain.ply", cloud_ply("", "0 0 0\n1 0 0\n0 2 0\n")); },
         3,
         3,
         0,
         {DEFAULT_COLOUR, DEFAULT_COLOUR, DEFAULT_COLOUR}},
        {"PLY of float colours and of a colour out of range",
         [] {
             // Each channel has its own type, and all use the scale of 0 to 255. In the first row
             // blue 300 is held to 255, which gives ff00ff; in the second the float 128 becomes
             // 0x80 and -4 is held to 0, which gives 008000.
             return read_text("float.ply",
                              cloud_ply("property uchar red\nproperty float green\n"
                                        "property int blue\n",
                                        "0 0 0 255 0 300\n1 0 0 0 128 -4\n0 2 0 9 9 9\n"));
         },
         3,
         3,
         0,
         {rgb(0xff00ff), rgb(0x008000), rgb(0x090909)}},
        {"PLY of two colours of three",
         [] {
             // Without a blue property the red and green values are dropped altogether; the points
             // take the default colour and not a mixture with a blue of 0.
             return read_text("partial.ply", cloud_ply("property uchar red\nproperty uchar green\n",
                                                       "0 0 0 255 0\n1 0 0 0 255\n0 2 0 9 9\n"));
         },
         3,
         3,
         0,
         {DEFAULT_COLOUR, DEFAULT_COLOUR, DEFAULT_COLOUR}},
        {"POINTS GLB",
         [] { return *read_model_file(fixture("cloud.glb"), Limits{}); },
         24,
         24,
         0,
         {green, green, green, yellow, yellow, yellow}},
        {"OBJ of positions alone",
         [] { return *read_model_file(fixture("vertices.obj"), Limits{}); },
         5,
         5,
         0,
         {DEFAULT_COLOUR, DEFAULT_COLOUR, DEFAULT_COLOUR, DEFAULT_COLOUR, DEFAULT_COLOUR}},
        {"OBJ of points and a line",
         [] {
             // The p lines name three vertices, so three points are drawn; the fourth v line is
             // named by nothing and stays out. The elements hold five indices in all (1 2, 1 3 and
             // 3), which matches the vertex count. The one face is a matter of counting: no
             // triangle may come of it.
             return read_text("p.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 9 9 9\np 1 2\nl 1 3\np 3\n");
         },
         3,
         5,
         1,
         {DEFAULT_COLOUR, DEFAULT_COLOUR, DEFAULT_COLOUR}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model = c.read();
        ASSERT_EQ(model.parts.size(), 1u);
        EXPECT_EQ(model.parts[0].points, c.points);
        EXPECT_EQ(model.parts[0].vertices, c.vertices);
        EXPECT_EQ(model.parts[0].faces, c.faces);
        EXPECT_TRUE(model.triangles.empty());
        // Checked before the colours are looked up by index. It also compares what is drawn with
        // what the stats report, which must agree while nothing is thinned out.
        ASSERT_EQ(model.points.size(), c.points);
        for (std::size_t i = 0; i < c.colours.size(); ++i) {
            EXPECT_EQ(model.points[i].colour, c.colours[i]) << "point " << i;
        }
    }
}

TEST(Clouds, PointsBeforeAFaceAreNotACloud) {
    // The p line comes before the first face, so a reader cannot settle on a cloud when it meets
    // points; it has to wait for the end of the file.
    Model model = read_text("faces.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\nf 1 2 3\n");
    EXPECT_TRUE(model.points.empty());
    EXPECT_EQ(model.triangles.size(), 1u);
    EXPECT_EQ(model.parts[0].points, 0u);
    EXPECT_EQ(model.parts[0].faces, 2u);  // the triangle, and the three points as a face
}

TEST(Clouds, ABigCloudIsSampledEvenlyAndCountedWhole) {
    std::string obj;
    // The X of each point is its place in the file, so the positions that are kept tell which
    // points were chosen.
    for (int i = 0; i < 1000; ++i) obj += "v " + std::to_string(i) + " 0 0\n";
    Limits limits;
    limits.max_points = 100;
    Model model = read_text("many.obj", obj, limits);
    EXPECT_TRUE(model.decimated);
    // The stats give the file's own number, although far fewer points are kept.
    EXPECT_EQ(model.parts[0].points, 1000u);
    // The sample may fall below the budget but not under half of it. Keeping every 10th point
    // would give 100 and every 16th would give 63; both are in range.
    ASSERT_GE(model.points.size(), 50u);
    ASSERT_LE(model.points.size(), 100u);
    EXPECT_EQ(model.points.front().p.x, 0);
    // Simply stopping when the budget is full would end at 99. A sample of the whole file has to
    // reach its last tenth.
    EXPECT_GT(model.points.back().p.x, 900);
}

struct BadInput {
    const char* name;
    // Gets the scratch folder because some cases build a package in it or put a second file beside
    // the one under test.
    std::function<std::string(const Scratch&)> bytes;
    ErrorKind kind;
};

// The body must follow this layout: three 4-byte floats for a vertex, then for each face a
// one-byte count and that many 4-byte indices. `format` is the PLY keyword without its version.
std::string ply_header(const std::string& format, int vertices, int faces) {
    return "ply\nformat " + format + " 1.0\nelement vertex " + std::to_string(vertices) +
           "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
           std::to_string(faces) + "\nproperty list uchar int vertex_indices\nend_header\n";
}

// One triangle without indices: 3 positions of 12 bytes make the 36 bytes declared.
// `buffer_fields` lands inside the buffer object and `more` at the top level, so each has to begin
// with its own comma when it is not empty.
std::string gltf_with_buffer(const std::string& buffer_fields, const std::string& more = "") {
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],)"
           R"("bufferViews":[{"buffer":0,"byteLength":36}],"buffers":[{"byteLength":36)" +
           buffer_fields + "}]" + more + "}";
}

// Serves the cases that are refused for something other than their buffer. As the data is inside
// the file, the error cannot be that of an external reference.
const std::string TRIANGLE_BASE64 = "AAAAAAAAAAAAAAAAAAAAQAAAAAAAAAAAAAAAAAAAQEAAAAAA";

TEST(BadInput, EachGivesItsErrorAndNoModel) {
    // Each entry is wrong in one respect, so the kind shows that the intended check refused it.
    // short.stl has 10 bytes, less than a binary header. truncated.stl has 84 + 250 bytes, five
    // records of 50, while its count still announces twelve.
    const BadInput cases[] = {
        {"short.stl", [](const Scratch&) { return std::string("\x01\x02\x03garbage", 10); },
         ErrorKind::truncated},
        {"truncated.stl",
         [](const Scratch&) { return test::box_stl(1, 1, 1).substr(0, 84 + 50 * 5); },
         ErrorKind::truncated},
        {"nan.stl",
         [](const Scratch&) {
             std::string stl = test::box_stl(1, 1, 1);
             float nan = std::nanf("");
             // Skips the header and count, 84 bytes, and the first normal, 12 bytes, and so
             // overwrites the X of the first corner.
             std::memcpy(stl.data() + 84 + 12, &nan, 4);
             return stl;
         },
         ErrorKind::not_numbers},
        {"empty.obj", [](const Scratch&) { return std::string(); }, ErrorKind::nothing_to_draw},
        {"letters.stl",
         [](const Scratch&) {
             // Letters where a number belongs are a mistake of syntax and so malformed; the NaN
             // above is a readable value that cannot be drawn and has a kind of its own.
             return std::string("solid x\nfacet normal 0 0 0\nouter loop\nvertex a b c\n");
         },
         ErrorKind::malformed},
        {"bad-index.ply",
         [](const Scratch&) {
             // The face has the right count of three, but its last index, 9, lies past the
             // vertices 0 to 2.
             return ply_header("ascii", 3, 1) + "0 0 0\n1 0 0\n0 1 0\n3 0 1 9\n";
         },
         ErrorKind::malformed},
        {"short-body.ply",
         [](const Scratch&) {
             // Three vertices need 36 bytes and the body has 20, so it ends inside the second one.
             return ply_header("binary_little_endian", 3, 1) + std::string(20, '\0');
         },
         ErrorKind::truncated},
        {"no-header-end.ply", [](const Scratch&) { return std::string("ply\nformat ascii 1.0\n"); },
         ErrorKind::truncated},
        {"garbage.3mf", [](const Scratch&) { return std::string(300, 'x'); }, ErrorKind::malformed},
        {"doctype.3mf",
         [](const Scratch& s) {
             // The model is a good box and uses neither entity. The declaration alone is enough
             // for the refusal, before anything could be expanded.
             return test::package(
                 s, test::model_xml(
                        "<object id=\"1\" type=\"model\">" + test::box_mesh(1, 1, 1) + "</object>",
                        "<item objectid=\"1\"/>",
                        "<!DOCTYPE model [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>"));
         },
         ErrorKind::document_type},
        {"bomb.3mf",
         [](const Scratch& s) {
             // 24 MB of white space inflate from about 24 KB: a thousand times the package, and
             // past the 16 MB that any package may unpack to.
             return test::package(s, test::model_xml("", "") + std::string(24 << 20, ' '));
         },
         ErrorKind::zip_bomb},
        {"cycle.3mf",
         [](const Scratch& s) {
             // Object 1 is made of object 2 and object 2 of object 1, so following components
             // without a record of the path would never end.
             return test::package(
                 s, test::model_xml("<object id=\"1\" type=\"model\"><components><component "
                                    "objectid=\"2\"/></components></object>"
                                    "<object id=\"2\" type=\"model\"><components><component "
                                    "objectid=\"1\"/></components></object>",
                                    "<item objectid=\"1\"/>"));
         },
         ErrorKind::cyclic},
        {"missing.3mf",
         [](const Scratch& s) {
             // The resources hold object 1 and the build asks for 7. A reader that passed over the
             // item would report an empty model instead.
             return test::package(s, test::model_xml("<object id=\"1\" type=\"model\">" +
                                                         test::box_mesh(1, 1, 1) + "</object>",
                                                     "<item objectid=\"7\"/>"));
         },
         ErrorKind::missing_object},
        {"bad-xml.3mf",
         [](const Scratch& s) {
             return test::package(s, "<model><resources><object id=\"1\"></resources>");
         },
         ErrorKind::malformed},
        {"outside.gltf",
         [](const Scratch& s) {
             // The buffer exists next to the file, and must still not be read.
             s.file("triangle.bin", std::string(36, '\0'));
             return gltf_with_buffer(R"(,"uri":"triangle.bin")");
         },
         ErrorKind::external},
        {"absolute.gltf",
         [](const Scratch&) { return gltf_with_buffer(R"(,"uri":"/etc/passwd")"); },
         ErrorKind::external},
        {"unknown-extension.gltf",
         [](const Scratch&) {
             // The buffer is readable, so what refuses the file is an extension listed as required
             // that the reader does not know.
             return gltf_with_buffer(
                 R"(,"uri":"data:application/octet-stream;base64,)" + TRIANGLE_BASE64 + "\"",
                 R"(,"extensionsRequired":["EXT_made_up_compression"])");
         },
         ErrorKind::unsupported_extension},
        {"overrun.gltf",
         [](const Scratch&) {
             std::string json = gltf_with_buffer(
                 R"(,"uri":"data:application/octet-stream;base64,)" + TRIANGLE_BASE64 + "\"");
             // Replaces exactly the 9 characters of "count":3. The accessor then asks for 300
             // positions, 3600 bytes, out of a view of 36.
             json.replace(json.find("\"count\":3"), 9, "\"count\":300");
             return json;
         },
         ErrorKind::malformed},
        {"node-cycle.gltf",
         [](const Scratch&) {
             std::string json = gltf_with_buffer(
                 R"(,"uri":"data:application/octet-stream;base64,)" + TRIANGLE_BASE64 + "\"");
             // The search text includes the mesh, so it finds the list of nodes and not the
             // scene's own "nodes":[0]. The node becomes its own child, the shortest cycle there
             // is.
             json.replace(json.find("\"nodes\":[{\"mesh\":0}]"), 20,
                          "\"nodes\":[{\"mesh\":0,\"children\":[0]}]");
             return json;
         },
         ErrorKind::malformed},
        {"not-json.gltf", [](const Scratch&) { return std::string("{\"asset\":"); },
         ErrorKind::malformed},
        {"model.txt", [](const Scratch&) { return std::string("solid"); }, ErrorKind::unsupported},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        // The name matters as much as the bytes, since its extension chooses the reader.
        std::string path = scratch.file(c.name, c.bytes(scratch));
        auto model = read_model_file(path, Limits{});
        ASSERT_FALSE(model) << "read " << model->triangles.size() << " triangles";
        EXPECT_EQ(model.error().kind, c.kind) << describe(model.error());
        std::string text = describe(model.error());
        // The program prints this text as its one line on stderr, so a message must not bring a
        // line break with it.
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_FALSE(text.empty());
    }
}

// The formats the viewer opens but the thumbnailer has no reader for are declined as unknown
// ones are, whatever the file holds, so the file manager keeps their icon.
TEST(BadInput, FormatsWithoutAThumbnailAreDeclined) {
    // Counts the formats tried. Without the check at the end, a table in which each format had a
    // reader would pass with nothing tested.
    int declined = 0;
    for (const ModelFormat& format : MODEL_FORMATS) {
        // Follows the table's own flag, so in a build without the CAD reader the CAD formats are
        // tested here too.
        if (format.thumbnail) continue;
        ++declined;
        const std::string name = "model." + std::string(format.extension);
        SCOPED_TRACE(name);
        Scratch scratch;
        // A binary STL's bytes: a reader that took the file by its contents would draw them.
        const std::string triangle =
            std::string(80, ' ') + std::string("\1\0\0\0", 4) + std::string(50, '\0');
        // Opening a file and reading from memory are separate entry points, and both have to
        // decline the name.
        auto from_file = read_model_file(scratch.file(name, triangle), Limits{});
        ASSERT_FALSE(from_file);
        EXPECT_EQ(from_file.error().kind, ErrorKind::unsupported);
        auto from_bytes = read_model_bytes(
            name, Bytes(reinterpret_cast<const unsigned char*>(triangle.data()), triangle.size()),
            Limits{});
        ASSERT_FALSE(from_bytes);
        EXPECT_EQ(from_bytes.error().kind, ErrorKind::unsupported);
    }
    EXPECT_GT(declined, 0);
}

TEST(BadInput, AMissingFileIsReportedWithTheSystemsReason) {
    auto model = read_model_file("/nonexistent/part.stl", Limits{});
    ASSERT_FALSE(model);
    EXPECT_EQ(model.error().kind, ErrorKind::unreadable);
    // This is the system's wording for ENOENT. It has to reach the message, because the kind alone
    // says no more than that the file was unreadable.
    EXPECT_NE(describe(model.error()).find("No such file"), std::string::npos);
}

TEST(Ply, BinaryOfEitherByteOrderReadsLikeText) {
    const float v[4][3] = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 4}};
    std::string text = ply_header("ascii", 4, 1) + "0 0 0\n2 0 0\n2 3 0\n0 3 4\n4 0 1 2 3\n";
    // The same four vertices and one quad as `v`, in text form. The readings of the binary forms
    // are compared with this one.
    auto binary = [&](bool big) {
        std::string out = ply_header(big ? "binary_big_endian" : "binary_little_endian", 4, 1);
        // Writes a value in the machine's own byte order and reverses it for the big-endian file,
        // so the test expects to run on a little-endian machine.
        auto put = [&](const void* p, std::size_t n) {
            std::string bytes(static_cast<const char*>(p), n);
            if (big) std::reverse(bytes.begin(), bytes.end());
            out += bytes;
        };
        for (const auto& vertex : v) {
            for (float f : vertex) put(&f, 4);
        }
        // The list's count is a single byte, so it is the same in both byte orders and needs no
        // reversing.
        out += char(4);
        for (std::int32_t i : {0, 1, 2, 3}) put(&i, 4);
        return out;
    };
    std::vector<std::vector<Triangle>> results;
    // The text form comes first, which makes results[0] the reference for the loop below.
    for (const std::string& bytes : {text, binary(false), binary(true)}) {
        auto model = read_model_bytes(
            "quad.ply", {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()},
            Limits{});
        ASSERT_TRUE(model) << describe(model.error());
        EXPECT_EQ(model->parts[0].vertices, 4u);
        EXPECT_EQ(model->parts[0].faces, 2u);  // a quad is a fan of two triangles
        EXPECT_FLOAT_EQ(model->parts[0].box.size().z, 4);
        results.push_back(model->triangles);
    }
    for (std::size_t r = 1; r < results.size(); ++r) {
        ASSERT_EQ(results[r].size(), results[0].size());
        for (std::size_t i = 0; i < results[0].size(); ++i) {
            // Compares the corners bit for bit and in order. That is fair because the coordinates
            // are small whole numbers, which text and binary both give exactly.
            EXPECT_EQ(std::memcmp(results[r][i].p, results[0][i].p, sizeof(results[0][i].p)), 0);
        }
    }
}

TEST(Stl, ABinaryFileWhoseHeaderSaysSolidIsReadAsBinary) {
    std::string stl = test::box_stl(1, 2, 3);
    // Overwrites the first 16 of the header's 80 bytes and leaves the count and records alone. A
    // text STL also begins with "solid", so that word cannot decide the form by itself.
    std::memcpy(stl.data(), "solid but binary", 16);
    Scratch scratch;
    auto model = read_model_file(scratch.file("solid.stl", stl), Limits{});
    ASSERT_TRUE(model) << describe(model.error());
    EXPECT_EQ(model->triangles.size(), 12u);
    EXPECT_FLOAT_EQ(model->parts[0].box.size().z, 3);
}

TEST(ThreeMf, TrianglesTakeTheirMaterialsDisplayColour) {
    Scratch scratch;
    // The two bases use both spellings of a colour, with and without alpha. The object's pindex of
    // 1 makes green the default for its triangles.
    std::string resources =
        "<basematerials id=\"5\"><base name=\"red\" displaycolor=\"#FF0000\"/>"
        "<base name=\"green\" displaycolor=\"#00FF00FF\"/></basematerials>"
        "<object id=\"1\" type=\"model\" pid=\"5\" pindex=\"1\">" +
        test::box_mesh(1, 1, 1) + "</object>";
    std::string model_text = test::model_xml(resources, "<item objectid=\"1\"/>");
    // The first triangle names the red base itself; the rest take the object's green.
    const std::string first = "<triangle v1=\"0\" v2=\"2\" v3=\"3\"/>";
    // Relies on box_mesh writing this triangle in just this way. If it did not, find would return
    // npos and replace would throw, so the test cannot pass unnoticed on an unchanged model.
    model_text.replace(model_text.find(first), first.size(),
                       "<triangle v1=\"0\" v2=\"2\" v3=\"3\" pid=\"5\" p1=\"0\"/>");
    std::string bytes = test::package(scratch, model_text);
    auto model = read_model_bytes(
        "colours.3mf", {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()},
        Limits{});
    ASSERT_TRUE(model) << describe(model.error());
    ASSERT_EQ(model->triangles.size(), 12u);
    EXPECT_EQ(model->triangles[0].colour, rgb(0xff0000));
    // Shows that the red stays with the one triangle that names it and does not carry over to
    // those after it.
    for (std::size_t i = 1; i < 12; ++i) EXPECT_EQ(model->triangles[i].colour, rgb(0x00ff00));
}

TEST(ThreeMf, TrianglesWithoutPropertiesAreWhiteAsTheViewerShowsThem) {
    auto model = read_model_file(fixture("two-objects.3mf"), Limits{});
    ASSERT_TRUE(model);
    // WHITE and not DEFAULT_COLOUR: this is why the picture tests expect a neutral middle for a
    // 3MF and a blue-grey one for an STL.
    for (const Triangle& t : model->triangles) EXPECT_EQ(t.colour, WHITE);
}

TEST(Budget, ABigModelIsSampledEvenlyInsteadOfRefused) {
    // 2000 triangles along X into a budget of 300: fewer than 300 are kept, from the whole run.
    std::string stl(80, ' ');
    std::uint32_t count = 2000;
    // Appended in the machine's byte order, which has to be little-endian to match the STL format.
    stl.append(reinterpret_cast<const char*>(&count), 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        // A zero normal and then the corners (i, 0, 0), (i+1, 0, 0) and (i, 1, 0): 48 bytes, which
        // the two added below bring to the record's 50. The X of the first corner is the
        // triangle's number.
        float record[12] = {0, 0, 0, float(i), 0, 0, float(i) + 1, 0, 0, float(i), 1, 0};
        stl.append(reinterpret_cast<const char*>(record), sizeof record);
        stl.append(2, '\0');
    }
    Limits limits;
    limits.max_triangles = 300;
    Scratch scratch;
    // The same bytes go once through a file and once through memory, as the two ways of reading
    // have to keep to the budget alike.
    for (const char* name : {"many.stl", "many-in-memory.stl"}) {
        SCOPED_TRACE(name);
        auto model =
            std::string(name) == "many.stl"
                ? read_model_file(scratch.file(name, stl), limits)
                : read_model_bytes(name,
                                   {reinterpret_cast<const unsigned char*>(stl.data()), stl.size()},
                                   limits);
        ASSERT_TRUE(model);
        EXPECT_TRUE(model->decimated);
        EXPECT_LE(model->triangles.size(), 300u);
        // At least half the budget must be used. Keeping every 7th triangle would give 286 and
        // every 8th 250, both in range.
        EXPECT_GE(model->triangles.size(), 150u);
        EXPECT_LT(model->triangles.front().p[0].x, 20);
        // With the line above, this asks for a triangle from the first hundredth and one from the
        // last tenth, so a reading that just stopped at 300 would fail.
        EXPECT_GT(model->triangles.back().p[0].x, 1800);
        // The stats still count every triangle of the file.
        EXPECT_EQ(model->parts[0].faces, 2000u);
    }
}

TEST(Budget, SamplingWithoutAnnouncedCountKeepsTheWholeRun) {
    // A minute is far more than a thousand additions take, so the clock plays no part in this
    // test.
    Deadline deadline(std::chrono::seconds(60));
    // The sink is given a budget of 100 but not the number to come, so it has to thin out what it
    // holds while triangles keep arriving.
    TriangleSink sink(100, deadline);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(sink.add({float(i), 0, 0}, {float(i) + 1, 0, 0}, {float(i), 1, 0}, WHITE));
    }
    auto kept = sink.take();
    // Asked after take(), so handing the triangles over must not clear the flag.
    EXPECT_TRUE(sink.decimated());
    ASSERT_GE(kept.size(), 50u);
    ASSERT_LE(kept.size(), 100u);
    EXPECT_EQ(kept.front().p[0].x, 0);
    EXPECT_GT(kept.back().p[0].x, 900);
    // Strictly rising numbers mean that thinning kept the file's order and kept no triangle twice.
    for (std::size_t i = 1; i < kept.size(); ++i) EXPECT_LT(kept[i - 1].p[0].x, kept[i].p[0].x);
}

TEST(Budget, OutOfTimeDrawsWhatWasRead) {
    // A spent budget stops the reading at its first look at the clock, after 64 Ki triangles.
    std::string text = "solid many\n";
    // 70000 is more than 65536, so the clock is looked at once before the text ends. With fewer
    // triangles than that the file would be read whole.
    for (int i = 0; i < 70000; ++i) {
        text += "facet normal 0 0 0\nouter loop\nvertex " + std::to_string(i) + " 0 0\nvertex " +
                std::to_string(i + 1) + " 0 0\nvertex " + std::to_string(i) +
                " 1 0\nendloop\nendfacet\n";
    }
    Limits limits;
    limits.time = std::chrono::milliseconds(0);
    auto model = read_model_bytes(
        "slow.stl", {reinterpret_cast<const unsigned char*>(text.data()), text.size()}, limits);
    ASSERT_TRUE(model);
    // Running out of time is not an error here: the model is returned with what was read, and this
    // flag is what marks it as incomplete.
    EXPECT_TRUE(model->partial);
    EXPECT_EQ(model->triangles.size(), 65536u);
}

// A GLB of `json` and the binary chunk `bin`.
std::string glb_bytes(std::string json, std::string bin) {
    while (json.size() % 4) json += ' ';
    while (bin.size() % 4) bin += '\0';
    // Both chunks were padded to a multiple of 4 above, the JSON with spaces, which a parser
    // skips, and the data with zeros. All lengths below are taken after that padding.
    std::string out = "glTF";
    auto u32 = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    u32(2);
    // The total counts the 12 bytes of file header and 8 bytes in front of each chunk: with 100
    // bytes of JSON and 8 of data it is 136.
    u32(std::uint32_t(12 + 8 + json.size() + 8 + bin.size()));
    u32(std::uint32_t(json.size()));
    out += "JSON" + json;
    u32(std::uint32_t(bin.size()));
    // The length is given because the chunk's name ends in a zero byte, which would otherwise be
    // taken for the end of the string.
    out += std::string("BIN\0", 4) + bin;
    return out;
}

TEST(CompressedGltf, DracoAndMeshoptMeshesAreDecodedAndDrawn) {
    struct Case {
        const char* file;
        Colour colour;  // the material's, as the testkit writes it
    };
    for (const Case& c :
         {Case{"box-draco.glb", rgb(0x28c83c)}, Case{"box-meshopt.glb", rgb(0xf09614)}}) {
        SCOPED_TRACE(c.file);
        auto model = read_model_file(fixture(c.file), Limits{});
        ASSERT_TRUE(model) << describe(model.error());
        ASSERT_EQ(model->triangles.size(), 12u);
        Box drawn;
        for (const Triangle& t : model->triangles) {
            EXPECT_EQ(t.colour, c.colour);
            for (const Vec3& p : t.p) drawn.add(p);
        }
        // Wider than the tolerance for the plain formats, because compressed positions are
        // commonly rounded to a grid and come back slightly moved.
        EXPECT_NEAR(drawn.min.x, -1, 1e-3);
        EXPECT_NEAR(drawn.max.y, 1, 1e-3);
        EXPECT_NEAR(drawn.max.z, 1, 1e-3);
    }
}

// A meshopt view of `fields` (its EXT_meshopt_compression object) over the 8 bytes of `bin`.
std::string meshopt_glb(const std::string& fields, const std::string& bin = std::string(8, 'x')) {
    // Buffer 0 holds the compressed bytes; buffer 1 is a fallback of 36 bytes that carries no
    // data, so the positions can come just from decoding. `fields` completes the extension object
    // after "buffer":0 and must not begin with a comma.
    return glb_bytes(
        R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],)"
        R"("extensionsUsed":["EXT_meshopt_compression"],)"
        R"("buffers":[{"byteLength":8},{"byteLength":36,"extensions":)"
        R"({"EXT_meshopt_compression":{"fallback":true}}}],)"
        R"("bufferViews":[{"buffer":1,"byteLength":36,"byteStride":12,"extensions":)"
        R"({"EXT_meshopt_compression":{"buffer":0,)" +
            fields + "}}}]}",
        bin);
}

// A Draco primitive over the view `view`, whose bytes are `bin`.
std::string draco_glb(int view, const std::string& bin) {
    // The accessors name no buffer view, so the geometry has to come from the Draco data. View 0
    // is the single one there is, and any other number points past the end of the list.
    return glb_bytes(
        R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,"extensions":)"
        R"({"KHR_draco_mesh_compression":{"bufferView":)" +
            std::to_string(view) +
            R"(,"attributes":{"POSITION":0}}}}]}],)"
            R"("accessors":[{"componentType":5126,"count":3,"type":"VEC3"},)"
            R"({"componentType":5125,"count":3,"type":"SCALAR"}],)"
            R"("extensionsUsed":["KHR_draco_mesh_compression"],)"
            R"("buffers":[{"byteLength":)" +
            std::to_string(bin.size()) + R"(}],"bufferViews":[{"buffer":0,"byteLength":)" +
            std::to_string(bin.size()) + "}]}",
        bin);
}

// Compressed data that lies, is cut short, or decodes past the budget is refused before it is
// decoded or allocated, as the budgets require of any file.
TEST(CompressedGltf, HostileDataIsRefused) {
    // A good file that the test above reads in full. With the small budget, its size is the one
    // reason left to refuse it.
    const std::string draco = test::read_file(fixture("box-draco.glb"));
    Limits small;
    small.max_decoded = 200;  // less than the Draco box's 24 points, normals and 36 indices
    struct Case {
        const char* name;
        std::string bytes;
        ErrorKind kind;
        Limits limits = {};
    };
    // The wrong numbers are: 4 + 8 bytes out of a buffer of 8; a stride of 6, which is not a
    // multiple of 4; 4 indices, which are not whole triangles; and a QUATERNION filter on a stride
    // of 12. The 'x' cases have consistent sizes and fail in the decoder itself.
    const Case cases[] = {
        {"a meshopt view of 12 GB from 8 bytes",
         meshopt_glb(R"("byteLength":8,"byteStride":12,"count":1000000000,"mode":"ATTRIBUTES")"),
         ErrorKind::too_large},
        {"a meshopt view past its buffer",
         meshopt_glb(
             R"("byteOffset":4,"byteLength":8,"byteStride":12,"count":3,"mode":"ATTRIBUTES")"),
         ErrorKind::malformed},
        {"a meshopt vertex stride the decoder cannot take",
         meshopt_glb(R"("byteLength":8,"byteStride":6,"count":3,"mode":"ATTRIBUTES")"),
         ErrorKind::malformed},
        {"meshopt triangles of a count not in threes",
         meshopt_glb(R"("byteLength":8,"byteStride":4,"count":4,"mode":"TRIANGLES")"),
         ErrorKind::malformed},
        {"a meshopt filter of another stride",
         meshopt_glb(
             R"("byteLength":8,"byteStride":12,"count":3,"mode":"ATTRIBUTES","filter":"QUATERNION")"),
         ErrorKind::malformed},
        {"meshopt bytes that do not decode",
         meshopt_glb(R"("byteLength":8,"byteStride":12,"count":3,"mode":"ATTRIBUTES")"),
         ErrorKind::malformed},
        {"Draco bytes that do not decode", draco_glb(0, std::string(64, 'x')),
         ErrorKind::malformed},
        {"a Draco view that is not there", draco_glb(7, std::string(64, 'x')),
         ErrorKind::malformed},
        {"a Draco mesh past the budget", draco, ErrorKind::too_large, small},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes are passed as a view into the case, which outlives the call, so nothing is
        // copied.
        auto model = read_model_bytes(
            "compressed.glb",
            {reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()}, c.limits);
        ASSERT_FALSE(model) << "read " << model->triangles.size() << " triangles";
        EXPECT_EQ(model.error().kind, c.kind) << describe(model.error());
    }
}

// Inputs that once made a reader fail (found by the fuzz targets or by review, listed with
// their cause in host/fuzz/README.md): each is now read to a model or refused as the table says.
TEST(Regressions, EachFormerFindingIsReadOrRefused) {
    struct Case {
        const char* file;  // in host/tests/thumbnail/regressions/
        // The kind of error expected, or nullopt for a file that has to be read to a model.
        std::optional<ErrorKind> refusal;
    };
    const Case cases[] = {
        {"gltf-nodes-placed-2-to-the-40-times.gltf", ErrorKind::malformed},
        {"threemf-parent-name-read-after-the-stack-grew.3mf", std::nullopt},
        {"gltf-negative-index.gltf", ErrorKind::malformed},
        {"glb-negative-index.glb", ErrorKind::malformed},
        {"ply-rows-without-properties.ply", ErrorKind::malformed},
        {"glb-binary-chunk-past-the-end.glb", ErrorKind::malformed},
        {"glb-declared-length-shorter-than-its-header.glb", ErrorKind::malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto model = read_model_file(std::string(test::regressions_dir()) + "/" + c.file, Limits{});
        if (c.refusal) {
            ASSERT_FALSE(model.has_value());
            EXPECT_EQ(model.error().kind, *c.refusal) << describe(model.error());
        } else {
            EXPECT_TRUE(model.has_value()) << describe(model.error());
        }
    }
}

// The size the file had when it was opened is what is read: a file cut short meanwhile is
// truncated, what a growing one gains later is left out, and the budget is checked first.
TEST(ModelFile, AFileIsReadAsItWasWhenOpened) {
    Scratch scratch;
    const std::string path = scratch.file("changing.obj", "v 0 0 0\n");
    // The open file keeps the size it has now, 8 bytes, and the read below goes by that number.
    auto grows = open_model_file(path);
    ASSERT_TRUE(grows.has_value());
    // The temporary stream is closed at the end of this statement, so the second line is in the
    // file before it is read. The file then has 16 bytes, of which the first 8 are returned.
    std::ofstream(path, std::ios::app) << "v 1 0 0\n";
    EXPECT_EQ(read_whole_model_file(*grows, 1000), "v 0 0 0\n");

    // Opened again to take up the new size of 16 bytes. Cutting the file to 3 then leaves less
    // than was promised, which is an error and not a short result.
    auto shrinks = open_model_file(path);
    ASSERT_TRUE(shrinks.has_value());
    ASSERT_EQ(::truncate(path.c_str(), 3), 0);
    auto cut = read_whole_model_file(*shrinks, 1000);
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().kind, ErrorKind::truncated);

    auto big = open_model_file(path);
    ASSERT_TRUE(big.has_value());
    // The file has 3 bytes by now and the limit is 2. As it did not change after this opening, the
    // size alone is the reason for the refusal.
    auto refused = read_whole_model_file(*big, 2);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, ErrorKind::too_large);
}

}  // namespace
}  // namespace vorn::thumb
