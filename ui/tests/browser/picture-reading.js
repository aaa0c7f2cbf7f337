// Reading the view's pictures back in tests: a PNG decoded in the page into pixels, and the box
// around the model's pixels.

// Decodes a PNG in the page, as the browser itself reads images, and returns its pixels: `pixel`
// gives [r, g, b] and `alpha` the pixel's alpha, unmixed with its colour.
export async function readPng(page, png) {
  const { width, height, data } = await page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }), {
      premultiplyAlpha: "none",
      colorSpaceConversion: "none",
    });
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    const image = context.getImageData(0, 0, bitmap.width, bitmap.height);
    let binary = "";
    for (let i = 0; i < image.data.length; i += 0x8000) {
      binary += String.fromCharCode(...image.data.subarray(i, i + 0x8000));
    }
    return { width: image.width, height: image.height, data: btoa(binary) };
  }, Buffer.from(png).toString("base64"));
  const rgba = Buffer.from(data, "base64");
  const at = (x, y) => (y * width + x) * 4;
  const pixel = (x, y) => [...rgba.subarray(at(x, y), at(x, y) + 3)];
  const alpha = (x, y) => rgba[at(x, y) + 3];
  return { width, height, pixel, alpha };
}

// The box around the model's pixels: the light surfaces of the model, told apart from the
// background, the grid and the coloured axes by their darkest channel.
export function modelExtent({ width, height, pixel }) {
  let [left, top, right, bottom] = [width, height, -1, -1];
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (Math.min(...pixel(x, y)) < 110) continue;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  }
  return { width: right - left + 1, height: bottom - top + 1 };
}
