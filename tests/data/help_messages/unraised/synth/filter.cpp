// Uses ids 210 and 212 in XRecalc throws and 219 in a warning, while Sweep logs formatted text
// with no message id.
void Synthesise() {
    throw XRecalc(IDS_LOOP_FILTER_ERROR, "Poles too close");
    throw XRecalc(IDS_INTERNAL_ERROR, "P3C disc < 0");
    ReportWarning(MessageId{219}, " outside the sweep");
}
void Sweep(const char* name) {
    Log(Format("Sweep of %s stopped at %g", name, 1.0));
}
