// CAD model files written as text by our own hand: STEP (AP214, with assemblies, names and
// colours), IGES and OpenCASCADE's own BREP text. Each solid is a prism: a regular polygon of
// `sides` corners (4 with `box`, a box) swept along z.

// Corners of a solid: the bottom ring then the top ring, each counter-clockwise seen from above.
function prismCorners({ min, max, sides = 4 }) {
  const [cx, cy] = [(min[0] + max[0]) / 2, (min[1] + max[1]) / 2];
  const [rx, ry] = [(max[0] - min[0]) / 2, (max[1] - min[1]) / 2];
  const ring = (z) =>
    Array.from({ length: sides }, (_, i) => {
      if (sides === 4)
        return [
          [min[0], min[1]],
          [max[0], min[1]],
          [max[0], max[1]],
          [min[0], max[1]],
        ][i].concat(z);
      const angle = (2 * Math.PI * i) / sides;
      return [cx + rx * Math.cos(angle), cy + ry * Math.sin(angle), z];
    });
  return [...ring(min[2]), ...ring(max[2])];
}

// The faces of a prism as corner lists, counter-clockwise seen from outside: bottom, top, sides.
function prismFaces(sides) {
  const bottom = Array.from({ length: sides }, (_, i) => sides - 1 - i);
  const top = Array.from({ length: sides }, (_, i) => sides + i);
  const walls = Array.from({ length: sides }, (_, i) => {
    const next = (i + 1) % sides;
    return [i, next, sides + next, sides + i];
  });
  return [bottom, top, ...walls];
}

const sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const cross = (a, b) => [
  a[1] * b[2] - a[2] * b[1],
  a[2] * b[0] - a[0] * b[2],
  a[0] * b[1] - a[1] * b[0],
];
const length = (a) => Math.hypot(a[0], a[1], a[2]);
const unit = (a) => a.map((value) => value / length(a));

// Edges of the faces, each once, and for every face corner the edge it starts and whether it runs
// along it.
function edgesOf(faces) {
  const edges = [];
  const index = new Map();
  const loops = faces.map((face) =>
    face.map((from, i) => {
      const to = face[(i + 1) % face.length];
      const key = `${Math.min(from, to)} ${Math.max(from, to)}`;
      if (!index.has(key)) {
        index.set(key, edges.length);
        edges.push([from, to]);
      }
      const edge = index.get(key);
      return { edge, along: edges[edge][0] === from };
    }),
  );
  return { edges, loops };
}

function solidGeometry(solid) {
  const corners = prismCorners(solid);
  const faces = prismFaces(solid.sides ?? 4);
  const { edges, loops } = edgesOf(faces);
  const planes = faces.map((face) => {
    const [a, b, c] = face.map((corner) => corners[corner]);
    const normal = unit(cross(sub(b, a), sub(c, a)));
    return { origin: a, normal, xAxis: unit(sub(b, a)) };
  });
  return { corners, faces, edges, loops, planes };
}

const num = (value) => {
  const text = Number(value.toFixed(6)).toString();
  return text.includes(".") || text.includes("e") ? text : `${text}.`;
};

// Writes STEP entities, numbering them as they come.
class StepWriter {
  lines = [];
  styled = [];
  add(text) {
    this.lines.push(text);
    return `#${this.lines.length}`;
  }
  point(p) {
    return this.add(`CARTESIAN_POINT('',(${p.map(num).join(",")}))`);
  }
  direction(d) {
    return this.add(`DIRECTION('',(${d.map(num).join(",")}))`);
  }
  placement(origin, z = [0, 0, 1], x = [1, 0, 0]) {
    return this.add(
      `AXIS2_PLACEMENT_3D('',${this.point(origin)},${this.direction(z)},${this.direction(x)})`,
    );
  }
  text(name) {
    return name.replaceAll("'", "''");
  }
}

function stepSolid(w, solid, name) {
  const { corners, edges, loops, planes } = solidGeometry(solid);
  const vertices = corners.map((corner) => w.add(`VERTEX_POINT('',${w.point(corner)})`));
  const edgeCurves = edges.map(([from, to]) => {
    const direction = sub(corners[to], corners[from]);
    const vector = w.add(`VECTOR('',${w.direction(unit(direction))},${num(length(direction))})`);
    const line = w.add(`LINE('',${w.point(corners[from])},${vector})`);
    return w.add(`EDGE_CURVE('',${vertices[from]},${vertices[to]},${line},.T.)`);
  });
  const faces = loops.map((loop, i) => {
    const oriented = loop.map(({ edge, along }) =>
      w.add(`ORIENTED_EDGE('',*,*,${edgeCurves[edge]},${along ? ".T." : ".F."})`),
    );
    const edgeLoop = w.add(`EDGE_LOOP('',(${oriented.join(",")}))`);
    const bound = w.add(`FACE_OUTER_BOUND('',${edgeLoop},.T.)`);
    const { origin, normal, xAxis } = planes[i];
    const plane = w.add(`PLANE('',${w.placement(origin, normal, xAxis)})`);
    return w.add(`ADVANCED_FACE('',(${bound}),${plane},.T.)`);
  });
  const shell = w.add(`CLOSED_SHELL('',(${faces.join(",")}))`);
  return w.add(`MANIFOLD_SOLID_BREP('${w.text(name)}',${shell})`);
}

function stepColour(w, item, [r, g, b]) {
  const colour = w.add(`COLOUR_RGB('',${num(r)},${num(g)},${num(b)})`);
  const fill = w.add(`FILL_AREA_STYLE_COLOUR('',${colour})`);
  const area = w.add(`FILL_AREA_STYLE('',(${fill}))`);
  const surface = w.add(`SURFACE_STYLE_FILL_AREA(${area})`);
  const side = w.add(`SURFACE_SIDE_STYLE('',(${surface}))`);
  const usage = w.add(`SURFACE_STYLE_USAGE(.BOTH.,${side})`);
  const assignment = w.add(`PRESENTATION_STYLE_ASSIGNMENT((${usage}))`);
  w.styled.push(w.add(`STYLED_ITEM('color',(${assignment}),${item})`));
}

// The one presentation of every styled solid, as CAD programs write it.
function stepPresentation(w, context) {
  if (w.styled.length === 0) return;
  w.add(
    `MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(${w.styled.join(",")}),${context})`,
  );
}

function stepContext(w) {
  const application = w.add("APPLICATION_CONTEXT('automotive design')");
  w.add(
    `APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2000,${application})`,
  );
  const productContext = w.add(`PRODUCT_CONTEXT('',${application},'mechanical')`);
  const definitionContext = w.add(
    `PRODUCT_DEFINITION_CONTEXT('part definition',${application},'design')`,
  );
  const length = w.add("( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) )");
  const angle = w.add("( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) )");
  const solidAngle = w.add("( NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT() )");
  const uncertainty = w.add(
    `UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),${length},'distance_accuracy_value','')`,
  );
  const geometry = w.add(
    `( GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((${uncertainty})) ` +
      `GLOBAL_UNIT_ASSIGNED_CONTEXT((${length},${angle},${solidAngle})) REPRESENTATION_CONTEXT('',''))`,
  );
  return { productContext, definitionContext, geometry };
}

// A product and its definition; returns the definition.
function stepProduct(w, name, contexts) {
  const product = w.add(
    `PRODUCT('${w.text(name)}','${w.text(name)}','',(${contexts.productContext}))`,
  );
  w.add(`PRODUCT_RELATED_PRODUCT_CATEGORY('part',$,(${product}))`);
  const formation = w.add(`PRODUCT_DEFINITION_FORMATION('','',${product})`);
  return w.add(`PRODUCT_DEFINITION('design','',${formation},${contexts.definitionContext})`);
}

function stepFile(w, name) {
  return [
    "ISO-10303-21;",
    "HEADER;",
    "FILE_DESCRIPTION(('VORN test model'),'2;1');",
    `FILE_NAME('${w.text(name)}','2026-01-01T00:00:00',(''),(''),'VORN testkit','VORN testkit','');`,
    "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));",
    "ENDSEC;",
    "DATA;",
    ...w.lines.map((line, i) => `#${i + 1}=${line};`),
    "ENDSEC;",
    "END-ISO-10303-21;",
    "",
  ].join("\n");
}

// A STEP file of one product holding one solid, in `colour` when given.
export function stepPart({
  name = "Cube",
  min = [0, 0, 0],
  max = [10, 10, 10],
  sides = 4,
  colour,
} = {}) {
  const w = new StepWriter();
  const contexts = stepContext(w);
  const definition = stepProduct(w, name, contexts);
  const solid = stepSolid(w, { min, max, sides }, name);
  const representation = w.add(
    `ADVANCED_BREP_SHAPE_REPRESENTATION('',(${w.placement([0, 0, 0])},${solid}),${contexts.geometry})`,
  );
  const shape = w.add(`PRODUCT_DEFINITION_SHAPE('','',${definition})`);
  w.add(`SHAPE_DEFINITION_REPRESENTATION(${shape},${representation})`);
  if (colour) stepColour(w, solid, colour);
  stepPresentation(w, contexts.geometry);
  return stepFile(w, name);
}

// A STEP assembly named `name` of `parts` ({ name, colour, min, max, sides, at }): each a product
// of its own, placed by the assembly at `at` (an offset).
export function stepAssembly({ name = "Assembly", parts }) {
  const w = new StepWriter();
  const contexts = stepContext(w);
  const assembly = stepProduct(w, name, contexts);
  const origin = w.placement([0, 0, 0]);
  const placements = parts.map(({ at = [0, 0, 0] }) => w.placement(at));
  const assemblyShape = w.add(
    `SHAPE_REPRESENTATION('',(${origin},${placements.join(",")}),${contexts.geometry})`,
  );
  w.add(
    `SHAPE_DEFINITION_REPRESENTATION(${w.add(`PRODUCT_DEFINITION_SHAPE('','',${assembly})`)},${assemblyShape})`,
  );
  parts.forEach((part, i) => {
    const definition = stepProduct(w, part.name, contexts);
    const solid = stepSolid(w, part, part.name);
    const partOrigin = w.placement([0, 0, 0]);
    const representation = w.add(
      `ADVANCED_BREP_SHAPE_REPRESENTATION('',(${partOrigin},${solid}),${contexts.geometry})`,
    );
    w.add(
      `SHAPE_DEFINITION_REPRESENTATION(${w.add(`PRODUCT_DEFINITION_SHAPE('','',${definition})`)},${representation})`,
    );
    if (part.colour) stepColour(w, solid, part.colour);
    const usage = w.add(
      `NEXT_ASSEMBLY_USAGE_OCCURRENCE('${i + 1}','${w.text(part.name)}','',${assembly},${definition},$)`,
    );
    const transform = w.add(`ITEM_DEFINED_TRANSFORMATION('','',${partOrigin},${placements[i]})`);
    const relation = w.add(
      `( REPRESENTATION_RELATIONSHIP('','',${representation},${assemblyShape}) ` +
        `REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(${transform}) SHAPE_REPRESENTATION_RELATIONSHIP() )`,
    );
    w.add(
      `CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(${relation},${w.add(`PRODUCT_DEFINITION_SHAPE('','',${usage})`)})`,
    );
  });
  stepPresentation(w, contexts.geometry);
  return stepFile(w, name);
}

// The two-part assembly of the tests: a red box beside a blue one, named Red block and Blue block.
export const TWO_PART_ASSEMBLY = [
  { name: "Red block", colour: [1, 0, 0], min: [0, 0, 0], max: [20, 20, 20], at: [0, 0, 0] },
  { name: "Blue block", colour: [0, 0, 1], min: [0, 0, 0], max: [20, 20, 40], at: [30, 0, 0] },
];

export function twoPartStep() {
  return stepAssembly({ name: "Two blocks", parts: TWO_PART_ASSEMBLY });
}

// An assembly of prisms of `sides` corners in a square grid, named and coloured each, grown until
// its text passes `bytes`.
export function bigStepAssembly(bytes, { sides = 64 } = {}) {
  const one = stepAssembly({ parts: [gridPart(0, 1, sides)] }).length;
  const count = Math.max(1, Math.ceil(bytes / one));
  const row = Math.ceil(Math.sqrt(count));
  const parts = Array.from({ length: count }, (_, i) => gridPart(i, row, sides));
  return stepAssembly({ name: "Grid", parts });
}

function gridPart(i, row, sides) {
  const hue = (i * 0.61803) % 1;
  return {
    name: `Pillar ${i + 1}`,
    colour: [
      0.5 + 0.5 * Math.cos(2 * Math.PI * hue),
      0.5 + 0.5 * Math.cos(2 * Math.PI * (hue + 1 / 3)),
      0.5,
    ],
    min: [0, 0, 0],
    max: [8, 8, 10 + (i % 7) * 4],
    sides,
    at: [(i % row) * 10, Math.floor(i / row) * 10, 0],
  };
}

// IGES: each face of the box an untrimmed bilinear B-spline surface (entity 128).
export function igesBox({ min = [0, 0, 0], max = [10, 20, 30] } = {}) {
  const { corners, faces } = solidGeometry({ min, max });
  const field = (value, width = 8) => String(value).padStart(width);
  const start = ["VORN testkit box"];
  const global =
    [
      "1H,",
      "1H;",
      "3Hbox",
      "7Hbox.igs",
      "12HVORN testkit",
      "3H1.0",
      "32",
      "38",
      "6",
      "308",
      "15",
      "3Hbox",
      "1.0",
      "2",
      "2HMM",
      "1",
      "1.0",
      "15H20260101.000000",
      "1.0E-6",
      "1000.0",
      "0H",
      "0H",
      "11",
      "0",
      "15H20260101.000000",
    ].join(",") + ";";
  const directory = [];
  const parameter = [];
  faces.forEach((face, i) => {
    // Control points in the order u first: corner 0, 1, then 3, 2 of the face's loop.
    const [a, b, c, d] = face.map((corner) => corners[corner]);
    const points = [a, b, d, c].flat().map((value) => value.toFixed(1));
    const data =
      [
        "128",
        1,
        1,
        1,
        1,
        0,
        0,
        1,
        0,
        0,
        0,
        0,
        1,
        1,
        0,
        0,
        1,
        1,
        1,
        1,
        1,
        1,
        ...points,
        0,
        1,
        0,
        1,
      ].join(",") + ";";
    const first = parameter.length + 1;
    const lines = wrapIges(data, 64);
    for (const line of lines)
      parameter.push(`${line.padEnd(64)}${field(2 * i + 1)}P${field(parameter.length + 1, 7)}`);
    const sequence = 2 * i + 1;
    directory.push(
      `${field(128)}${field(first)}${field(0)}${field(0)}${field(0)}${field(0)}${field(0)}${field(0)}${field("00000000")}D${field(sequence, 7)}`,
      `${field(128)}${field(0)}${field(0)}${field(lines.length)}${field(0)}${field("")}${field("")}${field("")}${field(0)}D${field(sequence + 1, 7)}`,
    );
  });
  const globalLines = wrapIges(global, 72).map(
    (line, i) => `${line.padEnd(72)}G${field(i + 1, 7)}`,
  );
  const startLines = start.map((line, i) => `${line.padEnd(72)}S${field(i + 1, 7)}`);
  const section = (letter, count) => `${letter}${field(count, 7)}`;
  const terminate = `${section("S", startLines.length)}${section("G", globalLines.length)}${section("D", directory.length)}${section("P", parameter.length)}`;
  return [
    ...startLines,
    ...globalLines,
    ...directory,
    ...parameter,
    `${terminate.padEnd(72)}T${field(1, 7)}`,
    "",
  ].join("\n");
}

function wrapIges(text, width) {
  const parts = text.split(/(?<=[,;])/);
  const lines = [""];
  for (const part of parts) {
    if (lines.at(-1).length + part.length > width) lines.push("");
    lines[lines.length - 1] += part;
  }
  return lines;
}

// OpenCASCADE's own BREP text of a box: shapes written sub-shapes first, each referred to by its
// number counted from the last written.
export function brepBox({ min = [0, 0, 0], max = [30, 20, 10] } = {}) {
  const { corners, edges, loops, planes } = solidGeometry({ min, max });
  const shapes = [];
  const add = (text) => {
    shapes.push(text);
    return shapes.length;
  };
  const vertices = corners.map((corner) =>
    add(`Ve\n1e-07\n${corner.join(" ")}\n0 0\n\n0101101\n*`),
  );
  const curves = edges.map(([from, to]) => {
    const direction = unit(sub(corners[to], corners[from]));
    return `1 ${corners[from].join(" ")} ${direction.join(" ")}`;
  });
  const total = corners.length + edges.length + 2 * loops.length + 2;
  const ref = (index, sign = "+") => `${sign}${total - index + 1} 0`;
  const edgeShapes = edges.map(([from, to], i) => {
    const span = length(sub(corners[to], corners[from]));
    return add(
      `Ed\n 1e-07 1 1 0\n1  ${i + 1} 0 0 ${span}\n0\n\n0101000\n${ref(vertices[from])} ${ref(vertices[to], "-")} *`,
    );
  });
  const faces = loops.map((loop, i) => {
    const wire = add(
      `Wi\n\n0101100\n${loop.map(({ edge, along }) => ref(edgeShapes[edge], along ? "+" : "-")).join(" ")} *`,
    );
    return add(`Fa\n0  1e-07 ${i + 1} 0\n\n0111000\n${ref(wire)} *`);
  });
  const shell = add(`Sh\n\n0111000\n${faces.map((face) => ref(face)).join(" ")} *`);
  const solid = add(`So\n\n0100000\n${ref(shell)} *`);
  const surfaces = planes.map(({ origin, normal, xAxis }) => {
    const yAxis = cross(normal, xAxis);
    return `1 ${[...origin, ...normal, ...xAxis, ...yAxis].join(" ")}`;
  });
  return [
    "DBRep_DrawableShape",
    "",
    "CASCADE Topology V1, (c) Matra-Datavision",
    "Locations 0",
    "Curve2ds 0",
    `Curves ${curves.length}`,
    ...curves,
    "Polygon3D 0",
    "PolygonOnTriangulations 0",
    `Surfaces ${surfaces.length}`,
    ...surfaces,
    "Triangulations 0",
    "",
    `TShapes ${shapes.length}`,
    ...shapes,
    "",
    ref(solid),
    "",
  ].join("\n");
}
