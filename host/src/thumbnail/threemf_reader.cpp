// 3MF packages, read as the viewer flattens them: the objects of every model part, components
// that reach into other parts through "p:path", and the root part's build, each item in its
// place. The model XML is parsed as it inflates, so no part is ever held whole as text.
#include <fast_float/fast_float.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "readers.h"
#include "threemf_package.h"
#include "xml_stream.h"

namespace vorn::thumb {
namespace {

// Corners are indices into the owning object's vertices. add_triangle() checks them, so draw() can
// use them without a further test.
struct MeshTriangle {
    std::array<std::uint32_t, 3> v;
    Colour colour;
};

// The target is kept by name, not by index, because it may stand in a part that has not been
// parsed yet; resolve() finds it afterwards.
struct Component {
    std::string path;  // "p:path", empty for the object's own part
    std::string object_id;
    Affine transform;
};

struct Object {
    std::size_t part = 0;
    std::vector<Vec3> vertices;
    std::vector<MeshTriangle> triangles;  // sampled when the package is over the budget
    std::uint64_t faces = 0;              // all of them, for the stats
    Box box;                              // of the vertices, in the object's coordinates
    std::vector<Component> components;
    // Triangles met so far in this object; the sampling in add_triangle() compares it with
    // stride_.
    std::uint64_t seen = 0;
};

struct Item {
    std::string object_id;
    Affine transform;
};

// Reads a coordinate without ever throwing: a missing attribute is 0 and text that is no number
// becomes NaN. Text after the number is ignored.
float number(const char* text) {
    if (text == nullptr) return 0;
    float value = 0;
    std::string_view s(text);
    while (!s.empty() && (s.front() == ' ' || s.front() == '+')) s.remove_prefix(1);
    auto result = fast_float::from_chars(s.data(), s.data() + s.size(), value);
    if (result.ec != std::errc()) return std::numeric_limits<float>::quiet_NaN();
    return value;
}

// Nothing for a missing, negative or non-numeric value and for one beyond 32 bits, so callers have
// one case to handle.
std::optional<std::uint32_t> index_of(const char* text) {
    if (text == nullptr) return std::nullopt;
    std::uint32_t value = 0;
    std::string_view s(text);
    auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    if (result.ec != std::errc()) return std::nullopt;
    return value;
}

// "m00 m01 m02 m10 m11 m12 m20 m21 m22 m30 m31 m32": points are rows multiplied from the left.
Affine parse_transform(const char* text) {
    Affine a;
    if (text == nullptr) return a;
    float v[12];
    const char* p = text;
    const char* end = p + std::strlen(p);
    for (float& value : v) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
        auto result = fast_float::from_chars(p, end, value);
        if (result.ec != std::errc()) {
            throw ReadFailure(ErrorKind::malformed, std::string("transform \"") + text + "\"");
        }
        p = result.ptr;
    }
    // The file lists the matrix for row vectors, while Affine holds three rows of four with the
    // translation last, so it is transposed here. For "1 0 0 0 1 0 0 0 1 10 20 30" the offsets 10,
    // 20 and 30 land in m[3], m[7] and m[11].
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) a.m[row * 4 + col] = v[col * 3 + row];
        a.m[row * 4 + 3] = v[9 + row];
    }
    return a;
}

std::optional<Colour> parse_colour(const char* text) {
    if (text == nullptr || text[0] != '#') return std::nullopt;
    std::string_view hex(text + 1);
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    std::uint32_t value = 0;
    // Only the first six digits are read, so the alpha of an eight-digit colour is dropped. The
    // check on result.ptr turns away text such as "#12G456", where parsing stops early without an
    // error.
    auto result = std::from_chars(hex.data(), hex.data() + 6, value, 16);
    if (result.ec != std::errc() || result.ptr != hex.data() + 6) return std::nullopt;
    return rgb(value);
}

Colour average(Colour a, Colour b, Colour c) {
    Colour out = 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        // Adding 1 before dividing by 3 rounds to the nearest value: a sum of 254 gives 85, not
        // 84. The largest sum, 765, gives 255, so no channel spills into the next.
        std::uint32_t sum = ((a >> shift) & 0xff) + ((b >> shift) & 0xff) + ((c >> shift) & 0xff);
        out |= ((sum + 1) / 3) << shift;
    }
    return out;
}

// Reads one package in two phases. parse_part() fills objects_, ids_ and items_ from the model
// parts; build() then resolves the references, counts, gathers stats and draws. The phases cannot
// be mixed, because a component may name an object in a later part. Nothing is reset between
// calls, so an instance serves a single read().
class PackageReader {
  public:
    PackageReader(ZipArchive& archive, const Limits& limits, const Deadline& deadline)
        : archive_(archive), limits_(limits), deadline_(deadline) {}

    void read(TriangleSink& sink, Model& model) {
        // Comes first because parse_part() compares each part with the root to decide whose build
        // items count.
        layout_ = package_layout(archive_);
        if (!layout_.root)
            throw ReadFailure(ErrorKind::malformed, "the package has no 3D model part");
        for (std::size_t part : layout_.model_parts) {
            parse_part(part);
            if (out_of_time_) break;
        }
        model.up = UpAxis::z;
        model.partial = out_of_time_;
        build(sink, model);
    }

  private:
    using Key = std::pair<std::size_t, std::string>;
    // The standard library has no hash for pairs.
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<std::string>()(k.second) * 31 + k.first;
        }
    };

    // Parses one part as it inflates. `object` and `palette` point at whatever element is open and
    // are null outside one, and `stack` holds the names of the open elements so that a handler can
    // check the parent.
    void parse_part(std::size_t part) {
        std::unordered_map<std::string, std::vector<Colour>> palettes;  // materials of this part
        // Points into the map's values, which stay in place when the map grows.
        std::vector<Colour>* palette = nullptr;
        Object* object = nullptr;
        std::string object_pid, object_pindex;
        std::vector<std::string> stack;
        // The start handler must be able to stop the very stream it is passed to, so it goes
        // through a pointer that is set once the stream exists.
        XmlStream* xml_ptr = nullptr;
        XmlStream xml(
            [&](std::string_view local, const char** attributes) {
                stack.emplace_back(local);
                // Taken after the push: the stack may move its names when it grows.
                const std::string_view parent =
                    stack.size() < 2 ? std::string_view() : stack[stack.size() - 2];
                if (object != nullptr && local == "vertex" && parent == "vertices") {
                    Vec3 v{number(attribute(attributes, "x")), number(attribute(attributes, "y")),
                           number(attribute(attributes, "z"))};
                    object->vertices.push_back(v);
                    object->box.add(v);
                } else if (object != nullptr && local == "triangle" && parent == "triangles") {
                    add_triangle(*object, attributes, palettes, object_pid, object_pindex);
                    // The clock is asked once per 65536 triangles of an object, counting those
                    // that sampling leaves out.
                    if ((object->faces & 0xffff) == 0 && deadline_.passed()) {
                        out_of_time_ = true;
                        xml_ptr->stop();
                    }
                } else if (object != nullptr && local == "component" && parent == "components") {
                    const char* path = attribute(attributes, "p:path");
                    const char* id = attribute(attributes, "objectid");
                    object->components.push_back(
                        {path ? path : "", id ? id : "",
                         parse_transform(attribute(attributes, "transform"))});
                } else if (local == "object" && parent == "resources") {
                    const char* id = attribute(attributes, "id");
                    objects_.emplace_back().part = part;
                    object = &objects_.back();
                    // A repeated id within one part means the later object.
                    ids_[{part, id ? id : ""}] = objects_.size() - 1;
                    const char* pid = attribute(attributes, "pid");
                    const char* pindex = attribute(attributes, "pindex");
                    // Kept as defaults for the object's triangles that name no property of their
                    // own.
                    object_pid = pid ? pid : "";
                    object_pindex = pindex ? pindex : "";
                } else if ((local == "basematerials" || local == "colorgroup") &&
                           parent == "resources") {
                    const char* id = attribute(attributes, "id");
                    // Triangles get their colour as they are parsed, so a group must come before
                    // the objects that use it.
                    palette = &palettes[id ? id : ""];
                } else if (palette != nullptr && (local == "base" || local == "color")) {
                    auto colour = parse_colour(
                        attribute(attributes, local == "base" ? "displaycolor" : "color"));
                    // An unreadable colour still takes a place in the list; skipping it would
                    // shift the indices of those after it.
                    palette->push_back(colour.value_or(WHITE));
                } else if (local == "item" && parent == "build" && part == *layout_.root) {
                    const char* id = attribute(attributes, "objectid");
                    items_.push_back(
                        {id ? id : "", parse_transform(attribute(attributes, "transform"))});
                }
            },
            [&](std::string_view local) {
                if (!stack.empty()) stack.pop_back();
                if (local == "object") object = nullptr;
                if (local == "basematerials" || local == "colorgroup") palette = nullptr;
            });
        xml_ptr = &xml;
        xml.part_name = archive_.names()[part];
        // Returning false ends the inflating once the parser has been stopped.
        archive_.stream(part, [&](const char* data, std::size_t size) {
            xml.feed(data, size, false);
            return !xml.stopped();
        });
        // The empty last piece tells the parser that the document ends here; after a deliberate
        // stop the text is incomplete, so this is left out.
        if (!xml.stopped()) xml.feed("", 0, true);
    }

    void add_triangle(Object& object, const char** attributes,
                      const std::unordered_map<std::string, std::vector<Colour>>& palettes,
                      const std::string& object_pid, const std::string& object_pindex) {
        std::array<std::uint32_t, 3> v{};
        const char* names[3] = {"v1", "v2", "v3"};
        for (int k = 0; k < 3; ++k) {
            auto index = index_of(attribute(attributes, names[k]));
            // Compared with the vertices read so far, so an object's vertices must come before its
            // triangles.
            if (!index || *index >= object.vertices.size()) {
                throw ReadFailure(ErrorKind::malformed,
                                  "a triangle names a vertex that is not there");
            }
            v[k] = *index;
        }
        ++object.faces;
        // Takes each triangle whose position in the object is a multiple of stride_: at a stride
        // of 2, positions 0, 2, 4 and so on. `faces` has already been raised, so the stats cover
        // those passed over too.
        if (object.seen++ % stride_ != 0) return;
        if (stored_ >= limits_.max_triangles) thin_out();
        // Tested again because thin_out() may just have doubled the stride. Going from 1 to 2,
        // position 5 is now dropped and position 6 would be kept.
        if ((object.seen - 1) % stride_ != 0) return;
        object.triangles.push_back({v, colour(attributes, palettes, object_pid, object_pindex)});
        ++stored_;
    }

    // The triangles of the triangles' own or their object's property group: a base material's
    // display colour, or the mean of a colour group's three corner colours; white without one.
    static Colour colour(const char** attributes,
                         const std::unordered_map<std::string, std::vector<Colour>>& palettes,
                         const std::string& object_pid, const std::string& object_pindex) {
        const char* pid = attribute(attributes, "pid");
        auto found = palettes.find(pid ? std::string(pid) : object_pid);
        if (found == palettes.end()) return WHITE;
        const auto& colours = found->second;
        const char* p1 = attribute(attributes, "p1");
        // Without a p1 the object's index is used; if that is empty as well, it does not parse and
        // the triangle is white.
        auto first = index_of(p1 ? p1 : object_pindex.c_str());
        if (!first || *first >= colours.size()) return WHITE;
        auto second = index_of(attribute(attributes, "p2"));
        auto third = index_of(attribute(attributes, "p3"));
        // When p2 or p3 is missing or out of range, the first corner's colour covers the whole
        // triangle.
        if (second && third && *second < colours.size() && *third < colours.size()) {
            return average(colours[*first], colours[*second], colours[*third]);
        }
        return colours[*first];
    }

    // Over the memory budget: every object keeps every other of its triangles, and from now on
    // only every other one is taken.
    void thin_out() {
        stored_ = 0;
        for (Object& o : objects_) {
            std::size_t kept = 0;
            // Copies forward in place, as `kept` never passes `i`. Five triangles leave numbers 0,
            // 2 and 4; rounding up means an object with a triangle never loses its last one.
            for (std::size_t i = 0; i < o.triangles.size(); i += 2)
                o.triangles[kept++] = o.triangles[i];
            o.triangles.resize(kept);
            // resize() alone would keep the old capacity, and with it the memory this is meant to
            // give back.
            o.triangles.shrink_to_fit();
            stored_ += kept;
        }
        // The survivors now sit at multiples of the doubled stride, matching what add_triangle()
        // takes from here on.
        stride_ *= 2;
        decimated_ = true;
    }

    // Turns a reference into an index in objects_. An empty path means the referring object's own
    // part; an unknown part and an unknown id both end in missing_object.
    std::size_t resolve(std::size_t from_part, const std::string& path,
                        const std::string& id) const {
        std::optional<std::size_t> part = from_part;
        if (!path.empty()) part = lookup_part(archive_, layout_.model_parts, path);
        if (part) {
            auto found = ids_.find({*part, id});
            if (found != ids_.end()) return found->second;
        }
        throw ReadFailure(ErrorKind::missing_object, id + (path.empty() ? "" : " in " + path));
    }

    // Triangles drawn for one placement of the object, components included; refuses cycles,
    // and chains too deep to walk.
    std::uint64_t count(std::size_t index, int depth = 0) {
        // State 0 is not visited, 1 is on the current path and 2 is finished. Meeting a 1 means
        // the walk came back to an object still open, as in A, B, A. A finished total is reused,
        // so an object shared by many components is walked once.
        if (state_[index] == 2) return counts_[index];
        if (state_[index] == 1) throw ReadFailure(ErrorKind::cyclic, object_name(index));
        if (depth > MAX_DEPTH)
            throw ReadFailure(ErrorKind::malformed, "components nested too deeply");
        state_[index] = 1;
        const Object& o = objects_[index];
        std::uint64_t total = o.triangles.size();
        for (const Component& c : o.components) {
            std::uint64_t n = count(resolve(o.part, c.path, c.object_id), depth + 1);
            // An unsigned sum smaller than one of its terms has wrapped. Nested components can
            // multiply the total far beyond what is stored.
            total = total + n < total ? UINT64_MAX : total + n;  // saturate
        }
        state_[index] = 2;
        return counts_[index] = total;
    }

    // Searches the whole map from value to key, which is acceptable for an error message. An
    // object whose id was taken over by a later one has no entry and is named by its index.
    std::string object_name(std::size_t index) const {
        for (const auto& [key, value] : ids_) {
            if (value == index) return key.second + " in " + archive_.names()[key.first];
        }
        return std::to_string(index);
    }

    // Walking a deep tree of placements can take long without a single triangle to add.
    bool in_time() {
        // Looks at the clock on each 4096th visit. Once set, out_of_time_ stays set, so the whole
        // recursion unwinds quickly.
        if ((++visits_ & 0xfff) == 0 && deadline_.passed()) out_of_time_ = true;
        return !out_of_time_;
    }

    // Adds up every placement, so an object used twice counts twice. It uses `faces`, not the
    // stored triangles, so sampling does not change the numbers. Neither this nor draw() checks
    // for cycles; count() must have passed the object first.
    void stats_of(std::size_t index, const Affine& transform, PartStats& stats) {
        if (!in_time()) return;
        const Object& o = objects_[index];
        stats.vertices += o.vertices.size();
        stats.faces += o.faces;
        stats.box.add(transformed(o.box, transform));
        for (const Component& c : o.components) {
            // The component's own transform applies first and the one inherited from its parent
            // after it.
            stats_of(resolve(o.part, c.path, c.object_id), transform * c.transform, stats);
        }
    }

    // Draws the object's own triangles and then its components, depth first. False, from the sink
    // or the clock, passes up through all levels and ends the walk.
    bool draw(std::size_t index, const Affine& transform, TriangleSink& sink) {
        if (!in_time()) return false;
        const Object& o = objects_[index];
        for (const MeshTriangle& t : o.triangles) {
            if (!sink.add(transform.apply(o.vertices[t.v[0]]), transform.apply(o.vertices[t.v[1]]),
                          transform.apply(o.vertices[t.v[2]]), t.colour)) {
                return false;
            }
        }
        for (const Component& c : o.components) {
            if (!draw(resolve(o.part, c.path, c.object_id), transform * c.transform, sink)) {
                return false;
            }
        }
        return true;
    }

    // Makes two passes over the items. The first resolves and counts all of them, so a missing
    // object or a cycle is thrown before any triangle reaches the sink, and the sink learns the
    // total beforehand.
    void build(TriangleSink& sink, Model& model) {
        state_.assign(objects_.size(), 0);
        counts_.assign(objects_.size(), 0);
        std::vector<std::size_t> placed;
        std::uint64_t total = 0;
        for (const Item& item : items_) {
            // A build item's object is always one of the root part's, whatever it says.
            std::size_t index = resolve(*layout_.root, "", item.object_id);
            std::uint64_t n = count(index);
            total = total + n < total ? UINT64_MAX : total + n;
            // placed[i] belongs to items_[i]; the second pass depends on the two staying in step.
            placed.push_back(index);
        }
        sink.expect(total);
        for (std::size_t i = 0; i < items_.size(); ++i) {
            PartStats stats;
            // Stats are taken without the item's own transform, which only draw() applies, so a
            // part's box is in the item's coordinates rather than the build's.
            stats_of(placed[i], Affine{}, stats);
            // The viewer leaves out items whose objects hold no triangles.
            if (stats.faces > 0) model.parts.push_back(stats);
            // After one incomplete drawing no further item is drawn, but the loop goes on to
            // gather stats.
            if (!model.partial && !draw(placed[i], items_[i].transform, sink)) model.partial = true;
        }
        // Time can also run out in stats_of() after the last drawing.
        model.partial = model.partial || out_of_time_;
        model.decimated = decimated_;
    }

    ZipArchive& archive_;
    const Limits& limits_;
    const Deadline& deadline_;
    PackageLayout layout_;
    // A deque, because appending to it leaves references to earlier objects valid.
    std::deque<Object> objects_;
    std::unordered_map<Key, std::size_t, KeyHash> ids_;
    std::vector<Item> items_;
    std::vector<int> state_;
    std::vector<std::uint64_t> counts_;
    static constexpr int MAX_DEPTH = 1000;
    std::uint64_t visits_ = 0;
    // Starts at 1, which keeps all triangles, and doubles with each thin_out(). It is shared by
    // all objects, so they are thinned evenly.
    std::uint64_t stride_ = 1;
    // Triangles held over all objects together, compared with limits_.max_triangles.
    std::size_t stored_ = 0;
    bool decimated_ = false;
    bool out_of_time_ = false;
};

}  // namespace

void read_threemf(Bytes bytes, const Limits& limits, TriangleSink& sink, Model& model) {
    ZipArchive archive(bytes, limits);
    // The reader keeps references to the archive, the limits and the sink's deadline, which all
    // outlive this temporary.
    PackageReader(archive, limits, sink.deadline()).read(sink, model);
}

}  // namespace vorn::thumb
