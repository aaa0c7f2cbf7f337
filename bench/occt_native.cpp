// The native route for comparison with the page's WebAssembly reader: Debian's OpenCASCADE reads a
// STEP file with its names and colours (XDE) and tessellates every shape with the deflections the
// page asks occt-import-js for (a thousandth of the mean box side, 0.35 rad). Prints the read and
// tessellation times, the triangles made and the peak resident size. Built by bench/cad_open.py.
#include <sys/resource.h>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: occt_native FILE.step\n");
        return 2;
    }
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    Handle(TDocStd_Document) document;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    STEPCAFControl_Reader reader;
    reader.SetNameMode(true);
    reader.SetColorMode(true);
    if (reader.ReadFile(argv[1]) != IFSelect_RetDone || !reader.Transfer(document)) {
        std::fprintf(stderr, "could not read %s\n", argv[1]);
        return 1;
    }
    const auto read = clock::now();
    TDF_LabelSequence roots;
    XCAFDoc_DocumentTool::ShapeTool(document->Main())->GetFreeShapes(roots);
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    for (const TDF_Label& label : roots) builder.Add(all, XCAFDoc_ShapeTool::GetShape(label));
    Bnd_Box box;
    BRepBndLib::Add(all, box);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    const double mean_side = ((x1 - x0) + (y1 - y0) + (z1 - z0)) / 3;
    BRepMesh_IncrementalMesh mesh(all, mean_side * 0.001, false, 0.35);
    std::size_t triangles = 0;
    for (TopExp_Explorer face(all, TopAbs_FACE); face.More(); face.Next()) {
        TopLoc_Location location;
        const auto triangulation = BRep_Tool::Triangulation(TopoDS::Face(face.Current()), location);
        if (!triangulation.IsNull()) triangles += triangulation->NbTriangles();
    }
    const auto meshed = clock::now();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](auto a, auto b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    std::printf(
        "read_ms %.0f\nmesh_ms %.0f\ntotal_ms %.0f\ntriangles %zu\nroots %d\npeak_rss_kb %ld\n",
        ms(start, read), ms(read, meshed), ms(start, meshed), triangles, roots.Length(),
        usage.ru_maxrss);
    return 0;
}
