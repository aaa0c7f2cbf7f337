/*
 * Checks what a running instance does when the program is launched again. `on_second_instance`
 * gets the new launch's arguments and working directory, raises the window and sends the page the
 * first usable model file as an `open-file` event. When arguments were given but none can be
 * opened, it sends a `refusal` event instead and returns a note with the reasons. `FakeShell`
 * writes raises and events into one log, so comparing logs also checks their order. `PagePaths`
 * links the text the page was sent to the real path, which the last test follows back to the file.
 */
#include "second_instance.h"

#include <gtest/gtest.h>

#include <optional>

#include "bridge_protocol.h"
#include "commands.h"
#include "test_support.h"

namespace vorn {
namespace {

using test::ScratchDir;

TEST(SecondInstance, RaisesFirstThenEmitsTheFirstModelFile) {
    ScratchDir dir;
    const std::string part = dir.write("Part.STL", "solid");
    const std::string other = dir.write("other.obj", "v");
    const std::string notes = dir.write("notes.txt", "hello");
    // Quotes and a backslash in the name show that the event's payload is escaped as JSON, not
    // just put between quotes.
    const std::string quoted = dir.write("say \"hi\"\\.stl", "solid");
    // The name has a model's extension, so only a look at the disk can tell that it is not a model
    // file.
    const std::string folder = dir.make_dir("models.stl");
    const std::string program = "/usr/bin/vorn-3d-viewer";
    // The second launch works in `launch_dir`; the running instance in `own_dir`.
    const std::string launch_dir = dir.make_dir("launch");
    // `only-here.obj` exists in this folder alone. It must not be found for a launch from
    // `launch_dir`, but it is found when the launch's folder is unknown, because a relative path
    // then resolves against the process's own folder.
    const std::string own_dir = dir.make_dir("own");
    dir.write("launch/rel.ply", "ply");
    dir.write("own/only-here.obj", "v");
    // Declared after `dir`, so it is destroyed first: the process has left the scratch folder by
    // the time that is removed.
    test::InDirectory here(own_dir);
    const std::string nothing = "VORN 3D Viewer: nothing was opened: ";
    // The extensions are written out here, so a format added to or dropped from the message has to
    // be changed in this text too.
    const std::string not_a_model =
        " is not a 3D model file (STL, OBJ, 3MF, PLY, GLTF, GLB, AMF, OFF, 3DS, DAE, FBX, WRL, "
        "VRML, 3DM, STEP, STP, IGES, IGS or BREP)";

    // `log` leaves out the refusal event, which the loop adds whenever `note` is set. A `note` of
    // `nullopt` therefore expects neither a returned note nor a refusal, as for a launch without
    // arguments.
    struct Case {
        std::string_view what;
        std::vector<std::string> args;
        std::string working_directory;
        std::vector<std::string> log;
        std::optional<std::string> note;
    };
    // The first argument is the program itself and is not treated as a file. Of several refused
    // arguments the first three are explained and the rest counted: five of them give three
    // reasons and "and 2 more".
    const Case cases[] = {
        {"no arguments", {program}, launch_dir, {"raise"}, std::nullopt},
        {"an empty list", {}, launch_dir, {"raise"}, std::nullopt},
        {"notes.txt",
         {program, notes},
         launch_dir,
         {"raise"},
         nothing + Json(notes).dump() + not_a_model + "."},
        {"a name without an extension",
         {program, "README"},
         launch_dir,
         {"raise"},
         nothing + "\"README\"" + not_a_model + "."},
        {"missing model file",
         {program, dir / "gone.stl"},
         launch_dir,
         {"raise"},
         nothing + Json(dir / "gone.stl").dump() + " was not found."},
        {"a folder named like a model",
         {program, folder},
         launch_dir,
         {"raise"},
         nothing + Json(folder).dump() + " is a folder."},
        {"each unusable argument, then the count of the rest",
         {program, notes, "gone.stl", "launch", "a.txt", "b.txt"},
         dir.path().string(),
         {"raise"},
         nothing + Json(notes).dump() + not_a_model + "; \"gone.stl\" was not found; " +
             "\"launch\" is a folder; and 2 more."},
        {"two files: the first",
         {program, part, other},
         launch_dir,
         {"raise", "emit open-file \"" + part + "\""},
         std::nullopt},
        {"relative path: found in the launch's folder and sent absolute",
         {program, "rel.ply"},
         launch_dir,
         {"raise", "emit open-file \"" + launch_dir + "/rel.ply\""},
         std::nullopt},
        {"relative path is joined, not normalised",
         {program, "./rel.ply"},
         launch_dir,
         {"raise", "emit open-file \"" + launch_dir + "/./rel.ply\""},
         std::nullopt},
        {"relative path: a file only in the running instance's folder is not taken",
         {program, "only-here.obj"},
         launch_dir,
         {"raise"},
         nothing + "\"only-here.obj\" was not found."},
        {"absolute path unchanged whatever the folder",
         {program, part},
         "/somewhere/else",
         {"raise", "emit open-file \"" + part + "\""},
         std::nullopt},
        {"an unknown folder leaves the path relative",
         {program, "only-here.obj"},
         "",
         {"raise", "emit open-file \"only-here.obj\""},
         std::nullopt},
        {"quotes and backslashes are escaped",
         {program, quoted},
         launch_dir,
         {"raise", "emit open-file " + Json(quoted).dump()},
         std::nullopt},
    };
    // Each case gets a fresh shell and fresh paths, so its log starts empty and no text handed out
    // earlier can affect it.
    for (const Case& c : cases) {
        test::FakeShell shell;
        PagePaths paths;
        const auto note = on_second_instance(c.args, c.working_directory, shell, paths);
        // A copy, since the refusal event is worked out from the note: its first words are cut off
        // by length and replaced by "Nothing was opened: ", so both texts must give the same
        // reasons.
        auto log = c.log;
        // The window's status line says the same as the terminal, without the program's name.
        if (c.note)
            log.push_back("emit refusal " +
                          Json("Nothing was opened: " + c.note->substr(nothing.size())).dump());
        EXPECT_EQ(shell.log, log) << c.what;
        EXPECT_EQ(note, c.note) << c.what;
    }
}

// File names come from whoever launches the program, and the note is meant for a terminal. A raw
// newline would split it and a raw escape character could change the terminal's colours.
TEST(SecondInstance, NoteIsOneLineWhateverTheNames) {
    test::FakeShell shell;
    PagePaths paths;
    const auto note = on_second_instance(
        std::vector<std::string>{"viewer", "evil\nname\x1b[31m.txt", "bad\xff.txt"}, "/", shell,
        paths);
    // An assertion rather than an expectation, because the lines below dereference the note.
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(note->find('\n'), std::string::npos) << *note;
    EXPECT_EQ(note->find('\x1b'), std::string::npos) << *note;
    // The control characters appear as JSON escapes, while the harmless rest of the sequence,
    // `[31m`, stays readable.
    EXPECT_NE(note->find("evil\\nname\\u001b[31m.txt"), std::string::npos) << *note;
    // The byte 0xff cannot occur in UTF-8, so U+FFFD, three bytes long, stands in its place.
    EXPECT_NE(note->find("bad\xEF\xBF\xBD.txt"), std::string::npos) << *note;
}

TEST(SecondInstance, WithoutAWindowTheFileIsStillSent) {
    ScratchDir dir;
    const std::string part = dir.write("part.glb", "glTF");
    test::FakeShell shell;
    // `raise_main_window` now returns false. The event has to be sent all the same, or the file of
    // this launch would be lost.
    shell.has_window = false;
    PagePaths paths;
    (void)on_second_instance(std::vector<std::string>{"viewer", part}, "/", shell, paths);
    EXPECT_EQ(shell.log, (std::vector<std::string>{"raise", "emit open-file \"" + part + "\""}));
}

// The page gets valid JSON, its text for the path, and that text sent back reads the file.
TEST(SecondInstance, PathThatIsNotUtf8IsSentAsTheTextThatNamesIt) {
    ScratchDir dir;
    const std::string part = dir.write("bad\xff.stl", "solid");
    test::FakeShell shell;
    LaunchArg launch(std::nullopt);
    // The context's own `page_paths` is passed below, so the text recorded while sending the event
    // is the one `dispatch` looks up. With a separate `PagePaths` the command would look for a
    // file literally named with U+FFFD.
    CommandContext context{launch, shell};
    (void)on_second_instance(std::vector<std::string>{"viewer", part}, "/", shell,
                             context.page_paths);
    // Entry 0 is the raise and entry 1 the event; the size is asserted before either is indexed.
    ASSERT_EQ(shell.log.size(), 2u);
    const std::string payload = shell.log[1].substr(std::string("emit open-file ").size());
    ASSERT_TRUE(Json::accept(payload)) << payload;
    const std::string text = (dir / "bad") + "\xEF\xBF\xBD.stl";
    EXPECT_EQ(Json::parse(payload), Json(text));

    // Empty until the callback runs, which keeps a command that never answered apart from one that
    // answered with an error.
    std::optional<CommandResult> answer;
    dispatch("read_model_path", {{"filePath", text}}, context,
             [&answer](CommandResult result) { answer = std::move(result); });
    ASSERT_TRUE(answer && *answer) << (answer ? answer->error() : "no answer");
    // The first star opens the optional, the second the result. The names in the answer keep the
    // replaced text, while `data` is the base64 of the bytes written above, which proves that the
    // real file was read.
    EXPECT_EQ(to_json_text(**answer),
              to_json_text(Json{
                  {"fileName", "bad\xEF\xBF\xBD.stl"}, {"filePath", text}, {"data", "c29saWQ="}}));
}

}  // namespace
}  // namespace vorn
