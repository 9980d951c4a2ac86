// A formula as the panel shows it and as MLT keeps it. MLT reads a value that holds '=' as
// keyframes (time=value;...), so such a formula goes to the filter in quotes, as one keyframe at
// frame 0, and comes back with its time in whichever form MLT last wrote it: 0="..." as set
// here, 00:00:00.000="..." as a project file holds it until the filter has read it for a frame
// (a disabled filter, a clip away from the playhead), or 00:00:00:00="..."; formulas hold quotes
// only in comments, so a value of that shape is always such a keyframe.
.pragma library

function toValue(text) {
    return /[=;]/.test(text) ? '0="' + text + '"' : text;
}

function toText(value) {
    var keyframe = /^[0-9][0-9:.;]*="([\s\S]*)"$/.exec(value);
    return keyframe ? keyframe[1] : value;
}
