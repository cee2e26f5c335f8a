// Running a standard dialog (colour, font) of the platform layer.
#pragma once

class QDialog;

/// Runs Dialog modally and says whether the user confirmed it. A queued
/// TestHooks dialog step answers it instead, without showing it; while
/// modal forms are scripted and no step is queued, it counts as cancelled,
/// so a scripted test never waits for a person.
bool RunStdDialog(QDialog& Dialog);
