#include "MovieProbe.h"

#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

// The length in frames is read from the stream's duration: a picture
// identical to the one before it is encoded as an empty packet, which decoders
// skip but players show.
MovieProbe probeMovie(const QString &path)
{
    QProcess process;
    process.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                              "stream=codec_name,width,height,time_base,duration_ts:format=format_name",
                              "-of", "default=nw=1", path});
    MovieProbe probe;
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return probe;
    QMap<QString, QString> fields;
    for (const QString &line :
         QString::fromLatin1(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        fields[line.section('=', 0, 0)] = line.section('=', 1);
    // One frame per second: a time unit is a frame.
    if (fields.value("format_name") != "ogg" || fields.value("codec_name") != "theora" ||
        fields.value("time_base") != "1/1")
        return probe;
    probe.ok = true;
    probe.width = fields.value("width").toInt();
    probe.height = fields.value("height").toInt();
    probe.frames = fields.value("duration_ts").toInt();
    return probe;
}

bool haveFfprobe()
{
    return !QStandardPaths::findExecutable("ffprobe").isEmpty();
}
