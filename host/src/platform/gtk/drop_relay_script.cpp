#include <string>

#include "drop_relay.h"

namespace vorn::gtk {

// Runs before the page's own scripts. A drop from another program arrives with its files
// withheld (only a URI list is announced); this listener, first in the capture phase, holds such
// a drop back, fetches the dropped files from the host and dispatches the same drop again, now
// with the files, to the element that was dropped on. When the first file is a model, the route
// of the files beside it goes along as the drop's "application/x-vorn-side-route" data. Drops
// that carry files already, and drops of text, pass untouched.
std::string drop_relay_script(std::string_view origin) {
    std::string script = R"js((() => {
  if (window.top !== window || !location.href.startsWith("@ORIGIN@/")) return;
  const route = "/.well-known/vorn-drop/";
  const sideRouteType = "application/x-vorn-side-route";
  const relayed = new WeakSet();

  async function fetchDroppedFiles() {
    const list = await (await fetch(route + "files", { cache: "no-store" })).json();
    const files = [];
    let sideRoute = "";
    for (const entry of list.files) {
      const response = await fetch(`${route}${list.drop}/${entry.index}`, { cache: "no-store" });
      if (!response.ok) continue;
      const bytes = await response.blob();
      // The route belongs to the first file, the one the page shows.
      if (files.length === 0 && typeof entry.sideRoute === "string") sideRoute = entry.sideRoute;
      files.push(new File([bytes], entry.name, { lastModified: entry.lastModified }));
    }
    return { files, sideRoute };
  }

  async function relay(target, strings, init) {
    const transfer = new DataTransfer();
    let sideRoute = "";
    try {
      const dropped = await fetchDroppedFiles();
      for (const file of dropped.files) transfer.items.add(file);
      sideRoute = dropped.sideRoute;
    } catch {
      // The drop goes on without files, as WebKit delivered it.
    }
    for (const [type, value] of strings) {
      try {
        transfer.setData(type, value);
      } catch {
        // A type that a script cannot set stays out.
      }
    }
    if (sideRoute) transfer.setData(sideRouteType, sideRoute);
    const event = new DragEvent("drop", { ...init, dataTransfer: transfer });
    relayed.add(event);
    (target.isConnected ? target : document).dispatchEvent(event);
  }

  window.addEventListener(
    "drop",
    (event) => {
      const transfer = event.dataTransfer;
      if (relayed.has(event) || !transfer || transfer.files.length > 0) return;
      const types = Array.from(transfer.types);
      if (!types.includes("text/uri-list") && !types.includes("Files")) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      // Only the host names the route of side files, never the program the drag came from.
      const strings = types
        .filter((type) => type !== "Files" && type.toLowerCase() !== sideRouteType)
        .map((type) => [type, transfer.getData(type)]);
      relay(event.target, strings, {
        bubbles: true,
        cancelable: true,
        composed: true,
        clientX: event.clientX,
        clientY: event.clientY,
        screenX: event.screenX,
        screenY: event.screenY,
        ctrlKey: event.ctrlKey,
        shiftKey: event.shiftKey,
        altKey: event.altKey,
        metaKey: event.metaKey,
        button: event.button,
        buttons: event.buttons,
      });
    },
    true,
  );
})();
)js";
    const std::string marker = "@ORIGIN@";
    script.replace(script.find(marker), marker.size(), origin);
    return script;
}

}  // namespace vorn::gtk
