// A picture of the current view as a PNG: drawn once, off screen, through the viewer's own
// renderer, scene and camera, at the size the view has on screen or a multiple of it, with the
// view's background or on a transparent one.
import {
  Color,
  HalfFloatType,
  Mesh,
  NoBlending,
  OrthographicCamera,
  PlaneGeometry,
  Scene,
  ShaderMaterial,
  UnsignedByteType,
  WebGLRenderTarget,
} from "three";
import { PICTURE_SCALES } from "../choices.js";

// Edges of the view stay smooth in the picture as they are on screen.
const SAMPLES = 4;

const pictureTooLargeMessage = (width, height, limit) =>
  `A picture of ${width} × ${height} pixels is larger than this system's graphics can draw ` +
  `(at most ${limit} pixels a side).`;
const PICTURE_NOT_ENCODED_MESSAGE = "The picture could not be made into a PNG.";

// The picture's size in pixels: the view's drawing buffer (its size on screen in device pixels)
// times `scale`.
export function pictureSize(viewer, scale = 1) {
  const canvas = viewer.renderer.domElement;
  return { width: canvas.width * scale, height: canvas.height * scale };
}

// Draws the view into a PNG and resolves to its bytes. Without `background`, the background
// colour, the floor grid and the axes stay out and every pixel the model does not cover is fully
// transparent. The view on screen is left as it was.
export async function renderPicture(viewer, { scale = 1, background = true } = {}) {
  if (!PICTURE_SCALES.includes(scale)) throw new RangeError(`No picture scale ${scale}`);
  const { width, height } = pictureSize(viewer, scale);
  const limit = largestSide(viewer.renderer);
  if (width > limit || height > limit) {
    throw new Error(pictureTooLargeMessage(width, height, limit));
  }
  const pixels = drawPixels(viewer, width, height, background);
  return encodePng(pixels, width, height);
}

function largestSide(renderer) {
  const gl = renderer.getContext();
  const [viewportWidth, viewportHeight] = gl.getParameter(gl.MAX_VIEWPORT_DIMS);
  return Math.min(
    gl.getParameter(gl.MAX_TEXTURE_SIZE),
    gl.getParameter(gl.MAX_RENDERBUFFER_SIZE),
    viewportWidth,
    viewportHeight,
  );
}

// The view's pixels, top row first, as sRGB bytes with straight (not premultiplied) alpha.
function drawPixels(viewer, width, height, background) {
  const { renderer, scene } = viewer;
  // The camera the view draws through: perspective, or the parallel one when that is chosen.
  const camera = viewer.tools.activeCamera();
  // three.js writes linear colour into a render target; kept in half floats where the system
  // allows it, so that dark shades do not band when they are encoded as sRGB below.
  const type = renderer.extensions.has("EXT_color_buffer_float") ? HalfFloatType : UnsignedByteType;
  const drawn = new WebGLRenderTarget(width, height, {
    type,
    samples: SAMPLES,
    depthBuffer: true,
    stencilBuffer: true,
  });
  const encoded = new WebGLRenderTarget(width, height, { type: UnsignedByteType });
  const encoder = createEncoder(drawn.texture);
  const restore = background ? () => {} : clearBackground(renderer, scene);
  const previousTarget = renderer.getRenderTarget();
  try {
    renderer.setRenderTarget(drawn);
    renderer.render(scene, camera);
    renderer.setRenderTarget(encoded);
    renderer.render(encoder.scene, encoder.camera);
    const rows = new Uint8Array(width * height * 4);
    renderer.readRenderTargetPixels(encoded, 0, 0, width, height, rows);
    return flipRows(rows, width, height);
  } finally {
    renderer.setRenderTarget(previousTarget);
    restore();
    encoder.dispose();
    drawn.dispose();
    encoded.dispose();
    // The screen's own frame draws with the state restored.
    viewer.requestFrame();
  }
}

// Hides what belongs to the view rather than to the model and clears to transparent black;
// returns the way back.
function clearBackground(renderer, scene) {
  const savedBackground = scene.background;
  const savedAlpha = renderer.getClearAlpha();
  const savedColor = renderer.getClearColor(new Color());
  const hidden = scene.children.filter(
    (child) => child.visible && (child.type === "GridHelper" || child.type === "AxesHelper"),
  );
  scene.background = null;
  renderer.setClearColor(0x000000, 0);
  for (const child of hidden) child.visible = false;
  return () => {
    for (const child of hidden) child.visible = true;
    scene.background = savedBackground;
    renderer.setClearColor(savedColor, savedAlpha);
  };
}

// One pass over the whole picture: the resolved, linear and premultiplied pixels become sRGB with
// straight alpha, as PNG stores them.
function createEncoder(texture) {
  const material = new ShaderMaterial({
    uniforms: { drawn: { value: texture } },
    blending: NoBlending,
    depthTest: false,
    depthWrite: false,
    vertexShader: /* glsl */ `
      varying vec2 vUv;
      void main() {
        vUv = uv;
        gl_Position = vec4(position.xy, 0.0, 1.0);
      }`,
    fragmentShader: /* glsl */ `
      uniform sampler2D drawn;
      varying vec2 vUv;
      vec3 toSrgb(vec3 c) {
        return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(0.0031308, c));
      }
      void main() {
        vec4 texel = texture2D(drawn, vUv);
        vec3 straight = texel.a > 0.0 ? texel.rgb / texel.a : vec3(0.0);
        gl_FragColor = vec4(toSrgb(clamp(straight, 0.0, 1.0)), clamp(texel.a, 0.0, 1.0));
      }`,
  });
  const quad = new Mesh(new PlaneGeometry(2, 2), material);
  quad.frustumCulled = false;
  const scene = new Scene();
  scene.add(quad);
  return {
    scene,
    camera: new OrthographicCamera(),
    dispose() {
      quad.geometry.dispose();
      material.dispose();
    },
  };
}

// GL reads rows bottom up; images run top down.
function flipRows(rows, width, height) {
  const stride = width * 4;
  const flipped = new Uint8ClampedArray(rows.length);
  for (let y = 0; y < height; y++) {
    flipped.set(rows.subarray((height - 1 - y) * stride, (height - y) * stride), y * stride);
  }
  return flipped;
}

async function encodePng(pixels, width, height) {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d");
  context.putImageData(new ImageData(pixels, width, height), 0, 0);
  const blob = await new Promise((done) => canvas.toBlob(done, "image/png"));
  canvas.width = canvas.height = 0;
  // A canvas too large for the page's memory gives no picture rather than an error.
  if (!blob) throw new Error(PICTURE_NOT_ENCODED_MESSAGE);
  return new Uint8Array(await blob.arrayBuffer());
}
