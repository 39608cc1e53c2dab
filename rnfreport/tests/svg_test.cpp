// The pictures parse as XML, and their markers, lines and curves sit where the values put them on the
// axes that their own tick labels draw.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "records/report.h"
#include "records/svg.h"
#include "plots.h"
#include "xml.h"

namespace {

using xmlcheck::Element;

// gtest runs SetUpTestSuite once, before the first test of this suite, so the program name is set
// before any picture is drawn.
class Pictures : public testing::Test {
protected:
    static void SetUpTestSuite() { rec::set_program("rnfreport_tests", rec::Flavour::leading_zero); }
};

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

xmlcheck::Document parsed(const std::vector<std::string>& lines) {
    xmlcheck::Document d = xmlcheck::parse(joined(lines));
    EXPECT_EQ(d.error, "");
    if (d.root) {
        EXPECT_EQ(d.root->name, "svg");
    }
    return d;
}

// Rounding to two decimals moves a coordinate by up to 0.005, and a centre worked out as x + width
// / 2 by up to 0.0075. The axis mapping is itself read from written coordinates, so the tolerance
// has to cover the rounding on both sides of a comparison.
constexpr double tol = 0.02;  // pixels: coordinates are written with two decimals

// The other tests take an empty error from xmlcheck::parse as proof of a well-formed picture. This
// one shows that the checker does report errors, without which that proof would be worth nothing.
TEST_F(Pictures, TheCheckerRefusesBrokenDocuments) {
    // One rule is broken per entry: crossed tags, a repeated attribute, a bare ampersand, a bare
    // less-than sign, an unquoted value, a second root, and an entity that HTML defines but plain
    // XML does not.
    const char* bad[] = {
        "<svg><g></svg>", "<svg a=\"1\" a=\"2\"/>", "<svg>A & B</svg>", "<svg>a < b</svg>", "<svg x=1/>",
        "<svg/><svg/>", "<svg>&nbsp;</svg>",
        // Characters that XML forbids, as bytes and as references.
        "<svg>\xEF\xBF\xBF</svg>", "<svg a=\"\xEF\xBF\xBE\"/>", "<svg>\x01</svg>", "<svg>\xED\xA0\x80</svg>",
        "<svg>&#xFFFF;</svg>", "<svg>&#1;</svg>", "<svg>&#x110000;</svg>",
    };
    for (const char* b : bad) EXPECT_NE(xmlcheck::parse(b).error, "") << b;
    // Legal forms that a strict checker might wrongly refuse: the XML declaration, single-quoted
    // attributes, predefined and numeric references, a comment, an empty element beside text, and
    // a newline after the root.
    EXPECT_EQ(xmlcheck::parse("<?xml version=\"1.0\"?>\n<svg a='&lt;&#38;'><!-- c --><g/>t</svg>\n").error, "");
    // The allowed counterpart of the forbidden characters above. Newline, tab and carriage return
    // are the control characters XML 1.0 accepts, and the byte sequences end in BC or BD, right
    // beside the refused BE and BF, so a check that is too broad fails here.
    EXPECT_EQ(xmlcheck::parse("<svg a=\"&#10;\t\r\">\xEF\xBF\xBD\xEF\xBF\xBC\xF4\x8F\xBF\xBD</svg>").error, "");
}

TEST_F(Pictures, ComparisonMarkersSitOnTheirValues) {
    // The values are predicted, observed on plot 1, observed on plot 2. The largest of all, 2.05,
    // is an observation and not a prediction, so an axis scaled on the predictions alone would end
    // too early and fail the range check below.
    const std::vector<rpt::ScatterPoint> pts = {{0.3f, 0.1f, 0.2f}, {1.7f, 2.05f, 0.0f}, {0.0f, 0.45f, 1.2f}};
    rpt::Stat nse;
    nse.value = 0.5123;
    // The ampersand and the angle brackets must be escaped in the SVG. The parser turns them back,
    // so the title is compared with the raw name.
    const std::string name = "Plots 3 & 4 <west>";
    const xmlcheck::Document d = parsed(rpt::comparison_picture(name, nse, 6, 12.5f, pts, true));
    ASSERT_TRUE(d.root);
    const Element& svg = *d.root;

    const auto title = svg.all("text", "title");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0]->text, name + ": NSE = 0.512");

    // The mapping is rebuilt from the tick labels in the picture, not from layout constants.
    // Moving or resizing the plot area therefore leaves the test valid, while labels that disagree
    // with the markers make it fail. v0 and v1 are values, p0 and p1 their pixels, and at() turns
    // a value into a pixel.
    const xmlcheck::Mapping x = xmlcheck::axis(svg, "tick-x", "x");
    const xmlcheck::Mapping y = xmlcheck::axis(svg, "tick-y", "y");
    ASSERT_TRUE(x.ok) << x.error;
    ASSERT_TRUE(y.ok) << y.error;
    // Equal axes that hold every value.
    EXPECT_EQ(x.v0, y.v0);
    EXPECT_EQ(x.v1, y.v1);
    EXPECT_LE(x.v0, 0.0);
    EXPECT_GE(x.v1, 2.05);

    const auto plot1 = svg.all("circle", "plot1");
    const auto plot2 = svg.all("rect", "plot2");
    ASSERT_EQ(plot1.size(), pts.size());
    ASSERT_EQ(plot2.size(), pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        EXPECT_NEAR(plot1[i]->num("cx"), x.at(pts[i].observed1), tol) << i;
        EXPECT_NEAR(plot1[i]->num("cy"), y.at(pts[i].predicted), tol) << i;
        // A rect is placed by its corner and a circle by its centre, so half the width and height
        // are added before the square is compared with its value.
        EXPECT_NEAR(plot2[i]->num("x") + plot2[i]->num("width") / 2, x.at(pts[i].observed2), tol) << i;
        EXPECT_NEAR(plot2[i]->num("y") + plot2[i]->num("height") / 2, y.at(pts[i].predicted), tol) << i;
    }
    // The 1:1 line runs corner to corner through equal values.
    const auto one = svg.all("line", "one-to-one");
    ASSERT_EQ(one.size(), 1u);
    // The y mapping is given x's end values on purpose: the line has to join points where observed
    // equals predicted, and these are the corners only because both axes cover the same range.
    EXPECT_NEAR(one[0]->num("x1"), x.at(x.v0), tol);
    EXPECT_NEAR(one[0]->num("y1"), y.at(x.v0), tol);
    EXPECT_NEAR(one[0]->num("x2"), x.at(x.v1), tol);
    EXPECT_NEAR(one[0]->num("y2"), y.at(x.v1), tol);

    // One plot: no squares; an undefined NSE is named with its reason.
    rpt::Stat none;
    none.undefined = "only one event-plot";
    // The point still carries a plot 2 value of 0.2, so the squares have to be left out because of
    // the false flag, not for want of data. The empty name checks the substitute text in the
    // title.
    const xmlcheck::Document one_plot = parsed(rpt::comparison_picture("", none, 1, std::nullopt, {pts[0]}, false));
    ASSERT_TRUE(one_plot.root);
    EXPECT_TRUE(one_plot.root->all("rect", "plot2").empty());
    EXPECT_EQ(one_plot.root->all("circle", "plot1").size(), 1u);
    EXPECT_EQ(one_plot.root->all("text", "title")[0]->text,
              "(run without a name): NSE = undefined (only one event-plot)");
}

TEST_F(Pictures, SlopePanelsShowThePassesAndTheFittedSlope) {
    rpt::SlopeTable ln{};
    // -99 marks a pass that gave no slope. Filling the whole table with it first leaves April to
    // December empty, since the loop below writes only the first three months.
    for (auto& m : ln) m.fill(-99.0f);
    rpt::Coefficients a{};
    for (int i = 0; i < rpt::n_passes; ++i) {
        // The passes have Ks 1, 6, 11 and so on up to 46 for the tenth. The loops below place
        // their points by the same 5 * i + 1, so the two must change together.
        const float ks = static_cast<float>(5 * i + 1);
        const std::size_t p = static_cast<std::size_t>(i);
        // Every second pass is raised by 0.02, so January's points do not lie exactly on one line:
        // pass 1 gives -0.04 and pass 2 gives -0.24 + 0.02 = -0.22.
        ln[0][p] = -0.04f * ks + 0.02f * static_cast<float>(i % 2);  // January: all ten passes
        ln[1][p] = i == 0 ? -99.0f : -0.5f - 0.01f * ks;               // February: none in pass 1
        ln[2][p] = i == 6 ? -99.0f : -0.02f * ks;                      // March: none in pass 7
    }                                                                  // April to December: no slope at all
    a[0] = -0.0400f;
    a[1] = 0.0f;
    a[2] = -0.0200f;
    const xmlcheck::Document d = parsed(rpt::slope_picture("run", ln, a));
    ASSERT_TRUE(d.root);

    struct Expect {
        int month;
        std::size_t in_fit, unused;
    };
    // The fit uses the passes before the first gap, and later ones are drawn but marked unused.
    // March misses pass 7, so passes 1 to 6 are fitted and 8 to 10 are not. February misses pass
    // 1, so none is fitted and its nine slopes are all unused.
    for (const Expect e : {Expect{1, 10, 0}, Expect{2, 0, 9}, Expect{3, 6, 3}, Expect{4, 0, 0}}) {
        SCOPED_TRACE(e.month);
        const Element* panel = d.root->by_id("month-" + std::to_string(e.month));
        ASSERT_NE(panel, nullptr);
        const xmlcheck::Mapping x = xmlcheck::axis(*panel, "tick-x", "x");
        const xmlcheck::Mapping y = xmlcheck::axis(*panel, "tick-y", "y");
        ASSERT_TRUE(x.ok) << x.error;
        ASSERT_TRUE(y.ok) << y.error;
        const auto used = panel->all("circle", "pass");
        const auto unused = panel->all("circle", "pass-unused");
        ASSERT_EQ(used.size(), e.in_fit);
        ASSERT_EQ(unused.size(), e.unused);

        // The points, in pass order, -99 left out.
        const auto& row = ln[static_cast<std::size_t>(e.month - 1)];
        // Fitted passes all come before the gap and unused ones after it, so putting the two lists
        // end to end restores pass order, and an index below in_fit means a fitted pass.
        std::vector<const Element*> points(used.begin(), used.end());
        points.insert(points.end(), unused.begin(), unused.end());
        std::size_t k = 0;
        double sx = 0, sy = 0;
        for (int i = 0; i < rpt::n_passes; ++i) {
            const float v = row[static_cast<std::size_t>(i)];
            // k is not advanced here: it counts drawn points while i counts passes. After March's
            // gap at i = 6, the point for i = 7 is the one at k = 6.
            if (v == -99.0f) continue;
            ASSERT_LT(k, points.size());
            EXPECT_NEAR(points[k]->num("cx"), x.at(5 * i + 1), tol);
            EXPECT_NEAR(points[k]->num("cy"), y.at(v), tol);
            if (k < e.in_fit) {
                sx += 5 * i + 1;
                sy += v;
            }
            ++k;
        }
        const auto fit = panel->all("line", "fit");
        // With no fitted pass there must be no fitted line, and the month ends here, before the
        // centroid below would divide by in_fit = 0.
        if (e.in_fit == 0) {
            EXPECT_TRUE(fit.empty());
            continue;
        }
        // The line has slope a in value terms and passes through the centroid of the fitted passes.
        ASSERT_EQ(fit.size(), 1u);
        // These two undo Mapping::at, from pixel back to value. The test does not know at which Ks
        // the fitted line starts or ends, so it checks slope and position in value terms instead
        // of expecting fixed end points.
        auto value_x = [&](double p) { return x.v0 + (p - x.p0) * (x.v1 - x.v0) / (x.p1 - x.p0); };
        auto value_y = [&](double p) { return y.v0 + (p - y.p0) * (y.v1 - y.v0) / (y.p1 - y.p0); };
        const double k1 = value_x(fit[0]->num("x1")), v1 = value_y(fit[0]->num("y1"));
        const double k2 = value_x(fit[0]->num("x2")), v2 = value_y(fit[0]->num("y2"));
        const double slope = (v2 - v1) / (k2 - k1);
        EXPECT_NEAR(slope, a[static_cast<std::size_t>(e.month - 1)], 2e-4);
        const double cx = sx / static_cast<double>(e.in_fit), cy = sy / static_cast<double>(e.in_fit);
        // The line is evaluated at the mean Ks and must give the mean slope value there. For March
        // the mean Ks is 13.5 and the mean value -0.27. The slope check alone would accept a line
        // shifted up or down.
        EXPECT_NEAR(v1 + slope * (cx - k1), cy, 2e-3);
    }
    EXPECT_EQ(d.root->by_id("month-4")->all("text", "note").size(), 1u);

    // In every panel, the line the predictions use: -0.3 at Ks 0, slope a, to Ks 50; and one y-scale
    // (the same tick labels) for all twelve panels.
    std::vector<std::string> first_ticks;
    for (int m = 1; m <= 12; ++m) {
        SCOPED_TRACE(m);
        const Element* panel = d.root->by_id("month-" + std::to_string(m));
        const xmlcheck::Mapping x = xmlcheck::axis(*panel, "tick-x", "x");
        const xmlcheck::Mapping y = xmlcheck::axis(*panel, "tick-y", "y");
        ASSERT_TRUE(x.ok && y.ok);
        const auto pred = panel->all("line", "predicting");
        ASSERT_EQ(pred.size(), 1u);
        // Months without a fit are covered as well, because a{} starts at zero: their line stays
        // flat at -0.3. January's runs down to -0.3 + 50 * -0.04 = -2.3.
        const double am = a[static_cast<std::size_t>(m - 1)];
        EXPECT_NEAR(pred[0]->num("x1"), x.at(0.0), tol);
        EXPECT_NEAR(pred[0]->num("y1"), y.at(-0.3), tol);
        EXPECT_NEAR(pred[0]->num("x2"), x.at(50.0), tol);
        EXPECT_NEAR(pred[0]->num("y2"), y.at(-0.3 + 50.0 * am), tol);
        std::vector<std::string> ticks;
        for (const Element* t : panel->all("text", "tick-y")) ticks.push_back(t->text);
        // January's labels become the reference, and the other eleven panels are compared with
        // them as text.
        if (m == 1) first_ticks = ticks;
        EXPECT_EQ(ticks, first_ticks);
    }
}

TEST_F(Pictures, ScanCurvesFollowTheGrid) {
    rpt::Scan s;
    for (int i = 0; i <= rpt::scan_steps; ++i) {
        rpt::ScanPoint p;
        p.ks = 0.5f * static_cast<float>(i);
        // d is zero at Ks 20, so the RMSE has its minimum of 0.2 and the NSE its maximum of 0.8 at
        // the same grid point.
        const double d = (p.ks - 20.0) / 10.0;
        p.fit.rmse.value = 0.2 + 0.1 * d * d;
        p.fit.nse.value = 0.8 - 0.3 * d * d;
        s.grid.push_back(p);
    }
    // The best values are indices into the grid, not Ks values. With a step of 0.5, index 40 is Ks
    // 20, just as index 25 below is Ks 12.5.
    s.best_rmse = 40;
    s.best_nse = 40;
    rpt::ScanPoint run = s.grid[25];
    s.run = run;  // Ks 12.5
    const xmlcheck::Document d = parsed(rpt::scan_picture("run", s));
    ASSERT_TRUE(d.root);

    for (const char* id : {"rmse-panel", "nse-panel"}) {
        SCOPED_TRACE(id);
        const bool rmse = id[0] == 'r';
        const Element* panel = d.root->by_id(id);
        ASSERT_NE(panel, nullptr);
        const xmlcheck::Mapping x = xmlcheck::axis(*panel, "tick-x", "x");
        const xmlcheck::Mapping y = xmlcheck::axis(*panel, "tick-y", "y");
        ASSERT_TRUE(x.ok && y.ok) << x.error << y.error;
        const auto curve = panel->all("polyline", rmse ? "rmse" : "nse");
        ASSERT_EQ(curve.size(), 1u);
        std::vector<std::pair<double, double>> pts;
        std::string p = curve[0]->attr("points");
        // Reads the "x,y x,y" list. After the last pair find returns npos, which std::min turns
        // into the length of the string, so the last number is read to its end and the next
        // position stops the loop.
        for (std::size_t at = 0; at < p.size();) {
            const std::size_t comma = p.find(',', at);
            const std::size_t space = std::min(p.find(' ', comma), p.size());
            pts.emplace_back(std::stod(p.substr(at, comma - at)), std::stod(p.substr(comma + 1, space - comma - 1)));
            at = space + 1;
        }
        // The curve must have one vertex per grid point. The loop below also relies on this when
        // it uses the same index for both.
        ASSERT_EQ(pts.size(), s.grid.size());
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const rpt::Fit& f = s.grid[i].fit;
            EXPECT_NEAR(pts[i].first, x.at(s.grid[i].ks), tol);
            EXPECT_NEAR(pts[i].second, y.at(rmse ? f.rmse.value : f.nse.value), tol);
        }
        const auto best = panel->all("circle", "best");
        ASSERT_EQ(best.size(), 1u);
        EXPECT_NEAR(best[0]->num("cx"), x.at(20.0), tol);
        const auto line = panel->all("line", "run-ks");
        ASSERT_EQ(line.size(), 1u);
        EXPECT_NEAR(line[0]->num("x1"), x.at(12.5), tol);
        const auto mark = panel->all("circle", "run");
        ASSERT_EQ(mark.size(), 1u);
        // At Ks 12.5 d is -0.75, so the marker belongs at an RMSE of 0.25625 or an NSE of 0.63125,
        // on the curve itself.
        EXPECT_NEAR(mark[0]->num("cy"), y.at(rmse ? run.fit.rmse.value : run.fit.nse.value), tol);
    }

    // NSE without a value anywhere: no curve, the reason instead.
    for (rpt::ScanPoint& p : s.grid) p.fit.nse = rpt::Stat{0.0, "all observed runoff is equal (0.00 cm)"};
    // An undefined NSE has to be consistent through the whole scan: no grid point has a value, so
    // there is no best index, and the run's point, held apart from the grid, is changed as well.
    s.best_nse.reset();
    s.run->fit.nse = s.grid[0].fit.nse;
    const xmlcheck::Document flat = parsed(rpt::scan_picture("run", s));
    ASSERT_TRUE(flat.root);
    const Element* nse = flat.root->by_id("nse-panel");
    EXPECT_TRUE(nse->all("polyline").empty());
    ASSERT_EQ(nse->all("text", "note").size(), 1u);
    EXPECT_EQ(nse->all("text", "note")[0]->text, "NSE undefined: all observed runoff is equal (0.00 cm)");
}

// The box a text element takes in the picture, by the conservative width the pictures measure with.
struct TextBox {
    // y grows downward in SVG, so y0 is the top edge and y1 the bottom.
    double x0, x1, y0, y1;
};
TextBox box_of(const Element& t) {
    // A text without a font-size of its own is measured at 13 pixels, which has to agree with the
    // size the picture sets for its text as a whole.
    const double size = t.attr("font-size").empty() ? 13.0 : t.num("font-size");
    const double w = rec::svg::text_width(t.text, size, t.attr("font-weight") == "bold");
    const std::string anchor = t.attr("text-anchor");
    const double x = t.num("x"), y = t.num("y");
    // x is the right edge for "end", the centre for "middle", and the left edge otherwise,
    // including when the attribute is missing, as SVG's default is "start".
    const double x0 = anchor == "end" ? x - w : anchor == "middle" ? x - w / 2 : x;
    // y is the baseline. The box reaches one font size above it and 0.3 of one below for
    // descenders: size 13 at y = 100 covers 87 to 103.9.
    return {x0, x0 + w, y - size, y + size * 0.3};
}

// Every text that is not rotated lies inside the picture.
void texts_inside(const Element& svg) {
    const double width = svg.num("width"), height = svg.num("height");
    for (const Element* t : svg.all("text")) {
        // box_of does not look at transform, so its box would be wrong for a rotated axis title.
        if (!t->attr("transform").empty()) continue;
        const TextBox b = box_of(*t);
        EXPECT_GE(b.x0, 0.0) << t->text;
        EXPECT_LE(b.x1, width) << t->text;
        EXPECT_GE(b.y0, 0.0) << t->text;
        EXPECT_LE(b.y1, height) << t->text;
    }
}

TEST_F(Pictures, TextStaysInsideThePictureWhateverItsLength) {
    // A 40-character run name of wide capitals and a long undefined reason: titles shrink, then wrap.
    const std::string name(40, 'W');
    rpt::Stat nse;
    nse.undefined = "all observed runoff is equal (0.00 cm), which leaves no spread to compare with";
    const std::vector<rpt::ScatterPoint> pts = {{0.3f, 0.1f, 0.2f, 1.0f}, {1.7f, 2.05f, 0.0f, 3.0f}};
    rpt::SlopeTable ln{};
    for (auto& m : ln) m.fill(-1.0f);
    rpt::Coefficients a{};
    // run is left unset, so this scan also covers a picture without a run of its own to mark.
    rpt::Scan s;
    for (int i = 0; i <= rpt::scan_steps; ++i) {
        rpt::ScanPoint p;
        p.ks = 0.5f * static_cast<float>(i);
        // RMSE rises and NSE falls all the way along the grid, which makes index 0 the true best
        // for both.
        p.fit.rmse.value = 0.3 + 0.001 * i;
        p.fit.nse.value = 0.9 - 0.01 * i;
        s.grid.push_back(p);
    }
    s.best_rmse = 0;  // at the edge: the longest label
    s.best_nse = 0;
    const std::vector<std::vector<std::string>> pictures = {
        rpt::comparison_picture(name, nse, 4, 12.5f, pts, true, false),
        rpt::comparison_picture(name, nse, 4, 12.5f, pts, true, true),
        rpt::residual_picture(name, pts, true),
        rpt::slope_picture(name, ln, a),
        rpt::scan_picture(name, s),
    };
    for (const auto& p : pictures) {
        const xmlcheck::Document d = parsed(p);
        ASSERT_TRUE(d.root);
        texts_inside(*d.root);
        std::string title;
        // A wrapped title is several text elements. Joined without a separator they must still
        // begin with all 40 characters of the name, so shrinking and wrapping are allowed but
        // cutting the name is not.
        for (const Element* t : d.root->all("text", "title")) title += t->text;
        EXPECT_EQ(title.substr(0, 40), name);
    }
}

TEST_F(Pictures, BestLabelsKeepOffTheCurves) {
    // Curves whose best lies in the middle, at the left edge and at the right edge, with the run's Ks
    // beside the best: the label of the best crosses no curve and no line.
    for (const double at : {20.0, 0.0, 50.0, 49.0}) {
        SCOPED_TRACE(at);
        rpt::Scan s;
        for (int i = 0; i <= rpt::scan_steps; ++i) {
            rpt::ScanPoint p;
            p.ks = 0.5f * static_cast<float>(i);
            const double d = (p.ks - at) / 10.0;
            p.fit.rmse.value = 0.2 + 0.1 * d * d;
            p.fit.nse.value = 0.8 - 0.3 * d * d;
            s.grid.push_back(p);
        }
        s.best_rmse = s.best_nse = static_cast<std::size_t>(at * 2);
        // The run sits three grid steps, or 1.5 in Ks, to the left of the best: for a best at 49
        // it is at 47.5. With the best at 0 the index is held at 0, and the run and the best are
        // the same point.
        rpt::ScanPoint run = s.grid[static_cast<std::size_t>(std::max(0.0, at * 2 - 3))];
        s.run = run;
        const xmlcheck::Document d = parsed(rpt::scan_picture("run", s));
        ASSERT_TRUE(d.root);
        texts_inside(*d.root);
        for (const char* id : {"rmse-panel", "nse-panel"}) {
            const Element* panel = d.root->by_id(id);
            ASSERT_NE(panel, nullptr);
            const auto labels = panel->all("text", "best-label");
            ASSERT_EQ(labels.size(), 1u);
            const TextBox b = box_of(*labels[0]);
            // The comparisons are strict, so a curve that only touches the edge of the label's box
            // does not count as crossing it.
            auto inside = [&](double x, double y) { return x > b.x0 && x < b.x1 && y > b.y0 && y < b.y1; };
            // Every point of the curve, every half pixel along it.
            std::vector<std::pair<double, double>> pts;
            const std::string p = panel->all("polyline").at(0)->attr("points");
            for (std::size_t i = 0; i < p.size();) {
                const std::size_t comma = p.find(',', i);
                const std::size_t space = std::min(p.find(' ', comma), p.size());
                pts.emplace_back(std::stod(p.substr(i, comma - i)), std::stod(p.substr(comma + 1, space - comma - 1)));
                i = space + 1;
            }
            for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
                const auto [xa, ya] = pts[i];
                const auto [xb, yb] = pts[i + 1];
                // Testing the vertices alone would miss a steep segment that passes through the
                // label between two of them. Two samples per pixel of length, plus one, keep the
                // spacing under half a pixel, and the plus one also keeps n above zero when both
                // ends coincide.
                const int n = static_cast<int>(std::ceil(2 * std::hypot(xb - xa, yb - ya))) + 1;
                for (int k = 0; k <= n; ++k) {
                    const double x = xa + (xb - xa) * k / n, y = ya + (yb - ya) * k / n;
                    EXPECT_FALSE(inside(x, y)) << id << ": the label crosses the curve at " << x << "," << y;
                }
            }
            // The run's line, top to bottom.
            const Element* line = panel->all("line", "run-ks").at(0);
            for (double y = line->num("y1"); y <= line->num("y2"); y += 0.5) {
                EXPECT_FALSE(inside(line->num("x1"), y)) << id << ": the label crosses the run's line";
            }
        }
    }
}

TEST_F(Pictures, LogAxesPutZeroRunoffOnTheFloor) {
    // Runoff from 0 to 3 cm: decades 0.01 to 10 on both axes; a zero sits at 0.01 cm, and a note
    // counts the event-plots there.
    const std::vector<rpt::ScatterPoint> pts = {{0.0f, 0.5f, 0.0f, 1.0f}, {2.0f, 3.0f, 0.05f, 2.0f}};
    rpt::Stat nse;
    nse.value = 0.5;
    const xmlcheck::Document d = parsed(rpt::comparison_picture("run", nse, 4, std::nullopt, pts, true, true));
    ASSERT_TRUE(d.root);
    std::vector<std::string> labels;
    for (const Element* t : d.root->all("text", "tick-x")) labels.push_back(t->text);
    // The label list is checked first because px and py below take the first tick as 0.01 and the
    // last as 10.
    EXPECT_EQ(labels, (std::vector<std::string>{"0.01", "0.1", "1", "10"}));
    const auto ticks = d.root->all("text", "tick-x");
    const auto yticks = d.root->all("text", "tick-y");
    const double x0 = ticks.front()->num("x"), x3 = ticks.back()->num("x");
    const double y0 = yticks.front()->num("y"), y3 = yticks.back()->num("y");
    // Position along the axis follows log10, with -2 at the first tick and three decades to the
    // last: 1 cm lies (0 + 2) / 3, two thirds of the way. The linear mapping used in the other
    // tests does not hold here.
    auto px = [&](double v) { return x0 + (std::log10(v) + 2.0) / 3.0 * (x3 - x0); };
    auto py = [&](double v) { return y0 + (std::log10(v) + 2.0) / 3.0 * (y3 - y0); };
    const auto dots = d.root->all("circle", "plot1");
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_NEAR(dots[0]->num("cx"), px(0.5), tol);
    EXPECT_NEAR(dots[0]->num("cy"), py(0.01), tol);  // predicted 0: on the floor
    EXPECT_NEAR(dots[1]->num("cx"), px(3.0), tol);
    EXPECT_NEAR(dots[1]->num("cy"), py(2.0), tol);
    const auto squares = d.root->all("rect", "plot2");
    ASSERT_EQ(squares.size(), 2u);
    EXPECT_NEAR(squares[0]->num("x") + squares[0]->num("width") / 2, px(0.01), tol);
    EXPECT_NEAR(squares[1]->num("x") + squares[1]->num("width") / 2, px(0.05), tol);
    std::string notes;
    // The notes are joined with a space so that the sentence is found even if it is spread over
    // several text elements.
    for (const Element* t : d.root->all("text", "note")) notes += t->text + " ";
    // Both event-plots come from the first event, whose prediction is 0. Its plot 2 observation is
    // 0 too, yet that event-plot counts once. The second event's smallest value is 0.05, above the
    // floor.
    EXPECT_NE(notes.find("2 event-plots with runoff (observed or predicted) at or below 0.01 cm"), std::string::npos)
        << notes;

    // Log axes by default only when the positive runoff spans more than two decades.
    const struct {
        std::vector<rpt::ScatterPoint> pts;
        bool log;
    } cases[] = {
        {{{0.1f, 0.2f, 0.3f, 1.0f}, {2.0f, 3.0f, 4.0f, 1.0f}}, false},  // 0.1 to 4
        {{{0.0f, 0.2f, 0.0f, 1.0f}, {2.0f, 3.0f, 4.0f, 1.0f}}, false},  // zeros do not count
        {{{0.01f, 0.2f, 0.3f, 1.0f}, {2.0f, 3.0f, 4.0f, 1.0f}}, true},  // 0.01 to 4
        {{}, false},
    };
    // The ratios of largest to smallest positive runoff are 40, 20 and 400, and only the last
    // exceeds 100. In the second case a zero taken as the smallest value would make the span
    // endless, and with no points there is nothing to span.
    for (const auto& c : cases) EXPECT_EQ(rpt::wants_log_axes(c.pts, true), c.log);
}

TEST_F(Pictures, ACoefficientBeyondAnyScaleStillGivesASlopePicture) {
    rpt::SlopeTable ln{};
    for (auto& m : ln) m.fill(-1.0f);
    rpt::Coefficients a{};
    // Close to the largest float, about 3.4e38. At Ks 50 the predicting line would reach about
    // 1.5e40, which a float cannot hold, so the test asks only that the picture still parses, not
    // where its lines lie.
    a[0] = 3e38f;
    const xmlcheck::Document d = parsed(rpt::slope_picture("run", ln, a));
    EXPECT_TRUE(d.root);
}

}  // namespace
