// bareWebRender: the bare Qt side of webFrames. It loads a page into a QWebView of the given size
// on a Qt application of its own (the off-screen platform when there is no display, as the web
// core does), then for the given time pumps Qt's events and renders the view into a QImage with
// QWidget::render, as fast as it can, counting the renders whose pixels differ from the render
// before. It prints one line of figures for the benchmark to read:
//   bareWebRender renders=R changed=C seconds=S minFrameUs=A maxFrameUs=B
//
//   bareWebRender --page file.html [--seconds N] [--size N]
#include "source/web/qtEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QUrl>
#include <QWebSettings>
#include <QWebView>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage() {
   std::fprintf(stderr, "usage: bareWebRender --page file.html [--seconds N] [--size N]\n");
   return 2;
}

} // namespace

int main(int argc, char** argv) {
   std::string page;
   double runSeconds = 10;
   int size = 512;
   for (int i = 1; i < argc; ++i) {
      if (!std::strcmp(argv[i], "--page") && i + 1 < argc)
         page = argv[++i];
      else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
         runSeconds = std::atof(argv[++i]);
      else if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
         size = std::atoi(argv[++i]);
      else
         return usage();
   }
   if (page.empty() || runSeconds <= 0 || size < 1 || size > 4096)
      return usage();

   QtEnvironment::prepare();
   int qtArgc = 0;
   QApplication app(qtArgc, nullptr);
   QWebSettings::globalSettings()->setAttribute(QWebSettings::JavascriptEnabled, true);

   // Never shown, like a texture-mode view of the web core.
   QWebView view;
   view.setAttribute(Qt::WA_DontShowOnScreen, true);
   view.resize(size, size);
   bool finished = false, loaded = false;
   QObject::connect(&view, &QWebView::loadFinished, [&](bool ok) {
      finished = true;
      loaded = ok;
   });
   view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(page.c_str())));
   QElapsedTimer clock;
   clock.start();
   while (!finished && clock.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents);
   if (!loaded) {
      std::fprintf(stderr, "bareWebRender: cannot load %s\n", page.c_str());
      return 1;
   }

   QImage image(size, size, QImage::Format_RGB32);
   QImage previous(size, size, QImage::Format_RGB32);
   image.fill(0);
   previous.fill(0);
   const size_t bytes = static_cast<size_t>(image.sizeInBytes());
   auto renderOnce = [&]() {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      view.render(&image, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
      const bool changed = std::memcmp(image.constBits(), previous.constBits(), bytes) != 0;
      std::swap(image, previous);
      return changed;
   };

   // Half a second to settle (the engine side warms up as long) before the figures count.
   clock.restart();
   while (clock.elapsed() < 500)
      renderOnce();

   long long renders = 0, changed = 0;
   qint64 minFrameNs = -1, maxFrameNs = 0;
   QElapsedTimer one;
   const qint64 runNs = static_cast<qint64>(runSeconds * 1e9);
   clock.restart();
   while (clock.nsecsElapsed() < runNs) {
      one.start();
      if (renderOnce())
         ++changed;
      const qint64 ns = one.nsecsElapsed();
      minFrameNs = minFrameNs < 0 ? ns : std::min(minFrameNs, ns);
      maxFrameNs = std::max(maxFrameNs, ns);
      ++renders;
   }
   const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
   std::printf("bareWebRender renders=%lld changed=%lld seconds=%.3f minFrameUs=%.1f maxFrameUs=%.1f\n", renders,
               changed, seconds, static_cast<double>(minFrameNs) / 1e3, static_cast<double>(maxFrameNs) / 1e3);
   std::fflush(stdout);
   return 0;
}
