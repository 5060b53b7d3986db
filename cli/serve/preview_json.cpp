/*
 * Builds the page's JSON from one view of the session, leaving the form of each control to
 * ControlJson.
 */
#include "preview_json.h"

#include "control_json.h"

namespace vexa::cli::serve {

using json = nlohmann::ordered_json;

json ViewJson(const PreviewView& view) {
    json controls = json::array();
    for (const auto& control : view.controls) {
        controls.push_back(ControlJson(control, view.groupsMayStartCollapsed));
    }
    // The ordered_json type keeps insertion order, so fields come out as written here.
    return {
        {"revision", view.revision},
        {"effect", view.effectName},
        {"layer",
         {{"width", view.width},
          {"height", view.height},
          {"depth", int(view.depth)},
          {"input", view.input}}},
        {"controls", controls},
    };
}

}  // namespace vexa::cli::serve
