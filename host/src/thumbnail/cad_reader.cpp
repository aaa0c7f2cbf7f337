// STEP, IGES and BREP files through OpenCASCADE: read by its plain readers (STEPControl,
// IGESControl, BRepTools), STEP's colours taken from its styles, tessellated as the viewer
// tessellates them, and each part of the file's tree of shapes counted as the viewer counts it.
// Not the XDE readers, which would bring names too: Debian links their document library with
// OpenCASCADE's visualisation and so with X11, which a thumbnailer must not load.
#include <sys/mman.h>
#include <unistd.h>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <IGESControl_Reader.hxx>
#include <IMeshTools_Parameters.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressScope.hxx>
#include <NCollection_DataMap.hxx>
#include <Poly_Triangulation.hxx>
#include <Quantity_Color.hxx>
#include <STEPConstruct_Styles.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <Standard_OutOfMemory.hxx>
#include <StepVisual_Colour.hxx>
#include <StepVisual_StyledItem.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TransferBRep.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <spanstream>
#include <string>
#include <vector>

#include "readers.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// LeakSanitizer's exceptions: OpenCASCADE keeps tables for the life of the process that it never
// frees (its readers' controllers, the IGES parser's buffers): a few kilobytes, the same however
// many files are read.
extern "C" const char* __lsan_default_suppressions() { return "leak:libTK\n"; }
// The count of what they held back would be printed on standard output, which must stay empty.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
#endif

namespace vorn::thumb {
namespace {

// The viewer's tessellation: a thousandth of the model box's mean side, and 0.35 rad.
constexpr double DEFLECTION_SHARE = 0.001;
constexpr double ANGULAR_DEFLECTION = 0.35;

// OpenCASCADE's algorithms ask this whether to stop: the processor-time budget ends the
// transfer of shapes and the tessellation between their steps (its parser never asks).
class DeadlineProgress : public Message_ProgressIndicator {
  public:
    explicit DeadlineProgress(const Deadline& deadline) : deadline_(deadline) {}
    Standard_Boolean UserBreak() override { return deadline_.passed(); }
    void Show(const Message_ProgressScope&, const Standard_Boolean) override {}

  private:
    const Deadline& deadline_;
};

// OpenCASCADE writes what it reads and every complaint on standard output, which file managers
// log; the failure that matters reaches the user as our own text.
void silence_messages() {
    static const bool silenced = [] {
        Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
        return true;
    }();
    (void)silenced;
}

// A file descriptor the bytes are written to, named by a path: the IGES reader of this
// OpenCASCADE reads from a path only, and the bytes must stay the ones the thumbnailer opened.
class MemoryFile {
  public:
    explicit MemoryFile(Bytes bytes) : fd_(::memfd_create("model", MFD_CLOEXEC)) {
        if (fd_ < 0) throw ReadFailure(ErrorKind::unreadable, "no memory file for the reader");
        const unsigned char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n <= 0) {
                ::close(fd_);
                throw ReadFailure(ErrorKind::unreadable, "no memory file for the reader");
            }
            p += n;
            left -= std::size_t(n);
        }
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_;
};

std::ispanstream stream_of(Bytes bytes) {
    // The stream only reads; the span type of an input span stream is not const.
    return std::ispanstream(std::span<char>(
        const_cast<char*>(reinterpret_cast<const char*>(bytes.data())), bytes.size()));
}

// One face to draw: placed where its instance puts it, in its colour, counted in a part.
struct Piece {
    TopoDS_Face face;
    Colour colour;
    std::size_t part;
};

Colour colour_of(const Quantity_Color& colour) {
    const auto byte = [](double value) {
        return std::uint32_t(std::lround(std::clamp(value, 0.0, 1.0) * 255));
    };
    return rgb(byte(colour.Red()) << 16 | byte(colour.Green()) << 8 | byte(colour.Blue()));
}

// Colours by the shape they were given to, whatever its place: every copy of a product wears its
// product's colour.
using ShapeColours = NCollection_DataMap<const TopoDS_TShape*, Colour>;

// The surface colours of a read STEP file's styled items, by the shapes they were read into.
ShapeColours step_colours(STEPControl_Reader& reader) {
    ShapeColours colours;
    STEPConstruct_Styles styles(reader.WS());
    if (!styles.LoadStyles()) return colours;
    const Handle(Transfer_TransientProcess) process =
        reader.WS()->TransferReader()->TransientProcess();
    for (int i = 1; i <= styles.NbStyles(); ++i) {
        const Handle(StepVisual_StyledItem) style = styles.Style(i);
        Handle(StepVisual_Colour) surface, boundary, curve, render;
        Standard_Real transparency = 0;
        Standard_Boolean component = false;
        if (!styles.GetColors(style, surface, boundary, curve, render, transparency, component))
            continue;
        Quantity_Color colour;
        if (!STEPConstruct_Styles::DecodeColor(surface.IsNull() ? curve : surface, colour))
            continue;
        const TopoDS_Shape shape = TransferBRep::ShapeResult(process, style->Item());
        if (!shape.IsNull()) colours.Bind(shape.TShape().get(), colour_of(colour));
    }
    return colours;
}

// Every entity a STEP file refers to must be one it defines: OpenCASCADE's transfer follows a
// reference to a missing entity into a null pointer. Strings and comments may hold any "#".
void check_step_references(Bytes bytes) {
    std::vector<std::uint64_t> defined, referred;
    const std::size_t n = bytes.size();
    bool statement_start = true;
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = bytes[i];
        if (c == '\'') {
            // A quote inside a string is written twice, which leaves and enters the string again.
            for (++i; i < n && bytes[i] != '\''; ++i) {
            }
            ++i;
            statement_start = false;
        } else if (c == '/' && i + 1 < n && bytes[i + 1] == '*') {
            for (i += 2; i + 1 < n && !(bytes[i] == '*' && bytes[i + 1] == '/'); ++i) {
            }
            i += 2;
        } else if (c == '#') {
            std::uint64_t id = 0;
            for (++i; i < n && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
                id = std::min<std::uint64_t>(id * 10 + (bytes[i] - '0'), 1ull << 60);
            std::size_t next = i;
            while (next < n && std::isspace(bytes[next])) ++next;
            (statement_start && next < n && bytes[next] == '=' ? defined : referred).push_back(id);
            statement_start = false;
        } else {
            if (c == ';')
                statement_start = true;
            else if (!std::isspace(c))
                statement_start = false;
            ++i;
        }
    }
    std::sort(defined.begin(), defined.end());
    for (const std::uint64_t id : referred) {
        if (!std::binary_search(defined.begin(), defined.end(), id))
            throw ReadFailure(ErrorKind::malformed,
                              "it refers to entity #" + std::to_string(id) + ", which it lacks");
    }
}

TopoDS_Shape read_step(Bytes bytes, const Message_ProgressRange& progress, ShapeColours& colours) {
    check_step_references(bytes);
    STEPControl_Reader reader;
    auto stream = stream_of(bytes);
    if (reader.ReadStream("model.step", stream) != IFSelect_RetDone)
        throw ReadFailure(ErrorKind::malformed, "the STEP reader found no model in it");
    // No shapes: read_shapes says whether the file held none or the time budget stopped them.
    if (reader.TransferRoots(progress) == 0 || reader.NbShapes() == 0) return {};
    colours = step_colours(reader);
    return reader.OneShape();
}

TopoDS_Shape read_iges(Bytes bytes, const Message_ProgressRange& progress) {
    const MemoryFile file(bytes);
    IGESControl_Reader reader;
    if (reader.ReadFile(file.path().c_str()) != IFSelect_RetDone)
        throw ReadFailure(ErrorKind::malformed, "the IGES reader found no model in it");
    // No shapes: read_shapes says whether the file held none or the time budget stopped them.
    if (reader.TransferRoots(progress) == 0 || reader.NbShapes() == 0) return {};
    return reader.OneShape();
}

TopoDS_Shape read_brep(Bytes bytes, const Message_ProgressRange& progress) {
    TopoDS_Shape shape;
    auto stream = stream_of(bytes);
    // The reader goes on after a read fails, and some of its loops never end on a stream that
    // has failed (a word where a number belongs): the first failed read ends the reading.
    stream.exceptions(std::ios::failbit | std::ios::badbit);
    try {
        BRepTools::Read(shape, stream, BRep_Builder(), progress);
    } catch (const std::ios_base::failure&) {
        throw ReadFailure(ErrorKind::malformed, "the BREP text ends early or is not numbers");
    }
    return shape;
}

// Walks the tree of shapes into pieces. A compound is an assembly, or the file's list of roots:
// its members are siblings. A solid or shell is a part, and so are the copies of it among its
// siblings; loose faces among siblings make one part together (an IGES file of faces is one
// body), as the viewer lists them.
class ShapeWalk {
  public:
    explicit ShapeWalk(const ShapeColours& colours) : colours_(colours) {}

    void walk(const TopoDS_Shape& root, std::vector<Piece>& pieces, std::size_t& parts) {
        siblings(root, DEFAULT_COLOUR, pieces, parts);
    }

  private:
    Colour colour_of_shape(const TopoDS_Shape& shape, Colour inherited) const {
        const Colour* own = colours_.Seek(shape.TShape().get());
        return own != nullptr ? *own : inherited;
    }

    void siblings(const TopoDS_Shape& compound, Colour inherited, std::vector<Piece>& pieces,
                  std::size_t& parts) {
        std::map<const TopoDS_TShape*, std::size_t> part_of_shape;
        std::optional<std::size_t> loose_faces;
        for (TopoDS_Iterator member(compound); member.More(); member.Next()) {
            const TopoDS_Shape& shape = member.Value();
            const Colour colour = colour_of_shape(shape, inherited);
            if (shape.ShapeType() == TopAbs_COMPOUND) {
                siblings(shape, colour, pieces, parts);
                continue;
            }
            std::size_t part = 0;
            if (shape.ShapeType() == TopAbs_FACE) {
                if (!loose_faces) loose_faces = parts++;
                part = *loose_faces;
            } else {
                const auto [found, added] = part_of_shape.try_emplace(shape.TShape().get(), parts);
                if (added) ++parts;
                part = found->second;
            }
            body(shape, colour, part, pieces);
        }
    }

    void body(const TopoDS_Shape& shape, Colour colour, std::size_t part,
              std::vector<Piece>& pieces) const {
        // Shells and faces may wear colours of their own.
        for (TopExp_Explorer shell(shape, TopAbs_SHELL); shell.More(); shell.Next()) {
            const Colour shell_colour = colour_of_shape(shell.Current(), colour);
            for (TopExp_Explorer face(shell.Current(), TopAbs_FACE); face.More(); face.Next())
                pieces.push_back({TopoDS::Face(face.Current()),
                                  colour_of_shape(face.Current(), shell_colour), part});
        }
        for (TopExp_Explorer face(shape, TopAbs_FACE, TopAbs_SHELL); face.More(); face.Next())
            pieces.push_back(
                {TopoDS::Face(face.Current()), colour_of_shape(face.Current(), colour), part});
    }

    const ShapeColours& colours_;
};

void mesh(const std::vector<Piece>& pieces, const Message_ProgressRange& progress) {
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    for (const Piece& piece : pieces) builder.Add(all, piece.face);
    Bnd_Box box;
    BRepBndLib::Add(all, box);
    if (box.IsVoid()) throw ReadFailure(ErrorKind::nothing_to_draw);
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    box.Get(x0, y0, z0, x1, y1, z1);
    const double mean_side = ((x1 - x0) + (y1 - y0) + (z1 - z0)) / 3;
    if (!std::isfinite(mean_side)) throw ReadFailure(ErrorKind::not_numbers);
    if (mean_side <= 0) throw ReadFailure(ErrorKind::nothing_to_draw);
    IMeshTools_Parameters parameters;
    parameters.Deflection = mean_side * DEFLECTION_SHARE;
    parameters.Angle = ANGULAR_DEFLECTION;
    parameters.InParallel = false;
    BRepMesh_IncrementalMesh(all, parameters, progress);
}

void emit(const std::vector<Piece>& pieces, std::size_t parts, TriangleSink& sink, Model& model) {
    std::uint64_t total = 0;
    for (const Piece& piece : pieces) {
        TopLoc_Location location;
        const auto triangulation = BRep_Tool::Triangulation(piece.face, location);
        if (!triangulation.IsNull()) total += std::uint64_t(triangulation->NbTriangles());
    }
    sink.expect(total);
    std::vector<PartStats> stats(parts);
    std::vector<Vec3> nodes;
    for (const Piece& piece : pieces) {
        TopLoc_Location location;
        const auto triangulation = BRep_Tool::Triangulation(piece.face, location);
        if (triangulation.IsNull()) continue;
        PartStats& part = stats[piece.part];
        const gp_Trsf& placement = location.Transformation();
        nodes.clear();
        for (int i = 1; i <= triangulation->NbNodes(); ++i) {
            const gp_Pnt p = triangulation->Node(i).Transformed(placement);
            nodes.push_back({float(p.X()), float(p.Y()), float(p.Z())});
            part.box.add(nodes.back());
        }
        part.vertices += nodes.size();
        part.faces += std::uint64_t(triangulation->NbTriangles());
        // A reversed face's triangles turn the other way, so that they face out of the solid.
        const bool reversed = piece.face.Orientation() == TopAbs_REVERSED;
        for (int i = 1; i <= triangulation->NbTriangles(); ++i) {
            int a = 0, b = 0, c = 0;
            triangulation->Triangle(i).Get(a, b, c);
            if (reversed) std::swap(b, c);
            const auto node = [&](int index) {
                if (index < 1 || index > int(nodes.size()))
                    throw ReadFailure(ErrorKind::malformed, "a triangle names a missing node");
                return nodes[std::size_t(index - 1)];
            };
            if (!sink.add(node(a), node(b), node(c), piece.colour)) {
                model.partial = true;
                break;
            }
        }
        if (model.partial) break;
    }
    for (const PartStats& part : stats) {
        if (part.faces > 0) model.parts.push_back(part);
    }
}

// Parts of OpenCASCADE write to std::cout directly; the stream drops what it is given while it
// has no buffer.
class QuietStandardOutput {
  public:
    QuietStandardOutput() : kept_(std::cout.rdbuf(nullptr)) {}
    ~QuietStandardOutput() {
        std::cout.rdbuf(kept_);
        std::cout.clear();
    }
    QuietStandardOutput(const QuietStandardOutput&) = delete;
    QuietStandardOutput& operator=(const QuietStandardOutput&) = delete;

  private:
    std::streambuf* kept_;
};

void read_shapes(std::string_view extension, Bytes bytes, TriangleSink& sink, Model& model) {
    silence_messages();
    const QuietStandardOutput quiet;
    Handle(DeadlineProgress) progress = new DeadlineProgress(sink.deadline());
    Message_ProgressScope scope(progress->Start(), "", 2);
    ShapeColours colours;
    TopoDS_Shape root;
    if (extension == "brep")
        root = read_brep(bytes, scope.Next());
    else if (extension == "iges" || extension == "igs")
        root = read_iges(bytes, scope.Next());
    else
        root = read_step(bytes, scope.Next(), colours);
    if (sink.deadline().passed()) throw ReadFailure(ErrorKind::out_of_time);
    if (root.IsNull()) throw ReadFailure(ErrorKind::malformed, "OpenCASCADE found no shapes in it");
    // The walk takes a compound's members as siblings: a lone shape is a compound of one.
    TopoDS_Compound top;
    BRep_Builder builder;
    builder.MakeCompound(top);
    builder.Add(top, root);
    std::vector<Piece> pieces;
    std::size_t parts = 0;
    ShapeWalk(colours).walk(top, pieces, parts);
    if (pieces.empty()) throw ReadFailure(ErrorKind::nothing_to_draw);
    mesh(pieces, scope.Next());
    // A tessellation the budget cut short leaves faces without triangles: what it made is drawn.
    if (sink.deadline().passed()) model.partial = true;
    emit(pieces, parts, sink, model);
}

}  // namespace

void read_cad(std::string_view extension, Bytes bytes, const Limits& limits, TriangleSink& sink,
              Model& model) {
    if (bytes.size() > limits.max_cad_file) {
        const auto megabytes = [](std::uint64_t size) {
            return std::to_string(size / 1'000'000) + "." + std::to_string(size / 100'000 % 10) +
                   " MB";
        };
        throw ReadFailure(ErrorKind::too_slow,
                          megabytes(bytes.size()) + ", at most " + megabytes(limits.max_cad_file));
    }
    // Whatever OpenCASCADE throws is a file it could not read; our own failures and the memory
    // ceiling pass through as they are.
    try {
        read_shapes(extension, bytes, sink, model);
    } catch (const ReadFailure&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::length_error&) {
        throw;
    } catch (const Standard_OutOfMemory&) {
        throw std::bad_alloc();
    } catch (const Standard_Failure&) {
        throw ReadFailure(ErrorKind::malformed, "OpenCASCADE could not read it");
    } catch (...) {
        throw ReadFailure(ErrorKind::malformed, "OpenCASCADE could not read it");
    }
}

}  // namespace vorn::thumb
