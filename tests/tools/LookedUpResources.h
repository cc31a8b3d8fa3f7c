/*
 * Lists, for the tests, the image resources under images/ with their expected pixel sizes and the
 * face names that must be available. Both lists are function-local statics, built on first call
 * and shared by every caller after that.
 */
#pragma once

#include <vector>

// The pictures and faces that the editor and the shared resources look up
// by name, with the sizes the editor's layout relies on.
struct LookedUpPicture
{
    const char* name;   // under images/, without the extension
    // Width and height in pixels that the stored picture must have.
    int width, height;
};

inline const std::vector<LookedUpPicture>& lookedUpPictures()
{
    // Names with an about/ prefix sit in a subfolder of images/. The six slider-smart knobs and
    // the matching normal, over and down button states share one size within each group.
    static const std::vector<LookedUpPicture> table {
        { "bg-wood-big", 890, 1002 }, { "bg-wood-small", 890, 521 }, { "hw-open", 618, 684 }, { "hw-closed", 618, 458 },
        { "bg-graph", 323, 171 }, { "bg-source", 215, 171 }, { "bg-preferences", 570, 302 },
        { "parameter-knob-bg", 107, 85 }, { "parameter-combo-bg-single", 107, 85 }, { "parameter-combo-bg-double", 215, 85 },
        { "parameter-knob-base", 37, 38 }, { "parameter-knob-dot", 7, 6 },
        { "parameter-knob-sync-off", 17, 17 }, { "parameter-knob-sync-on", 17, 17 },
        { "slider-big-knob", 17, 29 }, { "slider-balance-knob", 6, 6 },
        { "slider-smart0-knob", 40, 27 }, { "slider-smart1-knob", 40, 27 }, { "slider-smart2-knob", 40, 27 },
        { "slider-smart3-knob", 40, 27 }, { "slider-smart4-knob", 40, 27 }, { "slider-smart5-knob", 40, 27 },
        { "smart-sync-off", 17, 17 }, { "smart-sync-on", 17, 17 }, { "smart-display-drag", 46, 18 },
        { "drawer-open-normal", 16, 15 }, { "drawer-open-over", 16, 15 }, { "drawer-open-down", 16, 15 },
        { "drawer-close-normal", 16, 15 }, { "drawer-close-over", 16, 15 }, { "drawer-close-down", 16, 15 },
        { "preset-open-normal", 15, 16 }, { "preset-open-over", 15, 16 }, { "preset-open-down", 15, 16 },
        { "preset-close-normal", 15, 16 }, { "preset-close-over", 15, 16 }, { "preset-close-down", 15, 16 },
        { "button-undo", 10, 11 }, { "button-redo", 10, 11 },
        { "vmeter-inL-on", 16, 206 }, { "vmeter-inL-off", 16, 206 }, { "vmeter-inR-on", 16, 206 }, { "vmeter-inR-off", 16, 206 },
        { "vmeter-outL-on", 16, 206 }, { "vmeter-outL-off", 16, 206 }, { "vmeter-outR-on", 16, 206 }, { "vmeter-outR-off", 16, 206 },
        { "logo-solavin2", 178, 30 },
        { "about/logo-aax", 60, 60 }, { "about/logo-audiounit", 60, 60 }, { "about/logo-rtas", 60, 37 },
        { "about/logo-vst", 60, 37 }, { "about/logo-kestrane", 62, 72 },
    };
    return table;
}

inline const std::vector<const char*>& lookedUpFaces()
{
    // Three names, one bold display face and two weights of the text face, to be looked up by
    // exactly these strings.
    static const std::vector<const char*> faces { "DS-Digital Bold", "Myriad Web Pro Bold", "Myriad Web Pro Plain" };
    return faces;
}
