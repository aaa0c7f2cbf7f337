// The 3D view's colours, read from the page's palette so that the view and the screen around it
// never disagree.
export function readViewColors(element = document.documentElement) {
  const style = getComputedStyle(element);
  const read = (name) => style.getPropertyValue(name).trim();
  return {
    background: read("--view-background"),
    gridCentre: read("--view-grid-centre"),
    gridLine: read("--view-grid-line"),
    edge: read("--view-edge"),
    wire: read("--view-wire"),
    sectionCap: read("--view-section-cap"),
    measure: read("--view-measure"),
  };
}
