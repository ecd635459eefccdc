/*
 * Lists the cameras by name and opens one as a source that produces pictures on its own thread. A
 * source is either a drawn test pattern or a Video4Linux capture device, and both pass their
 * pictures to `deliver`, which calls the one listener on the camera's thread under `listenerLock`.
 * Opening looks the name up in a fresh device list, so a name from an earlier list may no longer
 * be found. The test pattern runs from construction, while a capture device has to get through
 * `start` first. Each source stops its thread in its own destructor, before the shared base goes
 * away.
 */
#include "studio/CameraSource.h"

#include "ui/look/SolmeaLiveSkin.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace solmeastudio
{

namespace
{
    std::atomic<bool> testPatternForced { false };

    // Both the list and `open` ask this, so the pattern can be opened only while it would be
    // listed. An environment variable that is set but empty counts as unset.
    bool testPatternIsListed()
    {
        return testPatternForced.load() || juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_TEST_CAMERA", {}).isNotEmpty();
    }

    //==========================================================================
    /** Colour bars with a bar that sweeps across and a counter, 640 x 480 at 30 pictures a second. */
    class TestPatternCamera final : public CameraSource, private juce::Thread
    {
    public:
        TestPatternCamera() : CameraSource (CameraSource::testPatternName()), juce::Thread ("Belvarion camera") { startThread(); }
        // Waits without a time limit, because the thread uses the base's lock and `frozen` until
        // it returns.
        ~TestPatternCamera() override { stopThread (-1); }

    private:
        void run() override
        {
            static constexpr juce::uint32 bars[] = { 0xffc0c0c0, 0xffc0c000, 0xff00c0c0, 0xff00c000,
                                                     0xffc000c0, 0xffc00000, 0xff0000c0, 0xff101010 };
            int counter = 0;
            // An absolute deadline, so drawing time does not add up to drift. From 1000 ms the
            // deadlines are 1033.3, 1066.7 and 1100; a picture that took 5 ms is followed by a
            // wait of 28 ms.
            auto next = juce::Time::getMillisecondCounterHiRes();

            while (! threadShouldExit())
            {
                next += 1000.0 / 30.0;

                // While frozen, the bar and the counter stand still too, but the deadline moves
                // on.
                if (! frozen.load())
                {
                    // A new image each time: images share their pixels when copied, so drawing
                    // into the last one would change a picture the listener kept. It need not be
                    // cleared, since the bars (8 x 80 wide, 360 high) and the 120 rows below cover
                    // it all.
                    juce::Image picture (juce::Image::ARGB, 640, 480, false, juce::SoftwareImageType());
                    juce::Graphics g (picture);

                    for (int i = 0; i < 8; ++i)
                    {
                        g.setColour (juce::Colour (bars[i]));
                        g.fillRect (i * 80, 0, 80, 360);
                    }

                    g.setColour (juce::Colour (0xff202028));
                    g.fillRect (0, 360, 640, 120);
                    g.setColour (juce::Colours::white);
                    // Moves 8 pixels a picture and starts over after 80 pictures, about 2.7
                    // seconds.
                    g.fillRect ((counter * 8) % 640, 360, 16, 120);
                    // The face itself: this thread never resolves a family name through the default look.
                    const auto face = SolmeaLiveSkin::typefaceFor (SolmeaLiveSkin::Face::barlowBold);
                    g.setFont (face != nullptr ? juce::Font (face).withHeight (28.0f) : juce::Font (28.0f, juce::Font::bold));
                    g.drawText (juce::String (counter), 20, 400, 200, 40, juce::Justification::centredLeft);
                    ++counter;
                    deliver (picture);
                }

                const auto wait = next - juce::Time::getMillisecondCounterHiRes();

                // The local `wait` hides the thread's method, hence `this->`. When the deadline
                // has passed, it is set to the present, so a delay is not made up with a burst of
                // pictures.
                if (wait > 0)
                    this->wait ((int) wait);
                else
                    next = juce::Time::getMillisecondCounterHiRes();
            }
        }
    };

    //==========================================================================
    struct V4l2Device
    {
        juce::String path, name;
    };

    // Opens each video node just long enough to ask what it is; one that cannot be opened or does
    // not capture is left out.
    std::vector<V4l2Device> listV4l2Devices()
    {
        std::vector<V4l2Device> found;
        juce::Array<juce::File> nodes;
        juce::File ("/dev").findChildFiles (nodes, juce::File::findFiles, false, "video*");
        // Natural order puts video2 before video10. It also decides which of two cameras with the
        // same name `open` takes: the first.
        std::sort (nodes.begin(), nodes.end(), [] (const juce::File& a, const juce::File& b)
                   { return a.getFileName().compareNatural (b.getFileName()) < 0; });

        for (const auto& node : nodes)
        {
            const int fd = ::open (node.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK);

            if (fd < 0)
                continue;

            v4l2_capability caps {};
            // `device_caps` describes this node and `capabilities` the whole device, which may
            // have further nodes that do not capture. The wider field serves only when the driver
            // leaves the first at 0.
            const bool capture = ::ioctl (fd, VIDIOC_QUERYCAP, &caps) == 0
                                 && ((caps.device_caps != 0 ? caps.device_caps : caps.capabilities) & V4L2_CAP_VIDEO_CAPTURE) != 0;
            ::close (fd);

            if (capture)
                found.push_back ({ node.getFullPathName(), juce::String::fromUTF8 (reinterpret_cast<const char*> (caps.card)).trim() });
        }

        return found;
    }

    // The colour conversion can leave the byte range: a luma of 250 with v at 127 gives 428 for
    // red, kept to 255.
    inline juce::uint8 clampByte (int v) { return (juce::uint8) juce::jlimit (0, 255, v); }

    /** A system capture device: memory-mapped buffers, YUYV or Motion-JPEG pictures turned into ARGB images. */
    class V4l2Camera final : public CameraSource, private juce::Thread
    {
    public:
        V4l2Camera (const V4l2Device& device) : CameraSource (device.name), juce::Thread ("Belvarion camera"), path (device.path) {}

        // The thread goes first, as it uses the descriptor and the mapped buffers; then the stream
        // stops, and only then are the buffers unmapped. This also cleans up after a `start` that
        // failed midway: `buffers` holds just those mapped so far, and `fd` is still -1 if the
        // device never opened.
        ~V4l2Camera() override
        {
            stopThread (-1);

            if (fd >= 0)
            {
                v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                ::ioctl (fd, VIDIOC_STREAMOFF, &type);

                for (auto& b : buffers)
                    ::munmap (b.first, b.second);

                ::close (fd);
            }
        }

        // Returns an empty string once pictures are on their way, otherwise the message for the
        // user. A failure releases nothing here: the destructor does.
        juce::String start (int maxWidth, int maxHeight)
        {
            fd = ::open (path.toRawUTF8(), O_RDWR | O_NONBLOCK);

            if (fd < 0)
                return juce::String::fromUTF8 ("Não foi possível abrir a câmera.");

            v4l2_format format {};
            format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            format.fmt.pix.width = (juce::uint32) maxWidth;
            format.fmt.pix.height = (juce::uint32) maxHeight;
            format.fmt.pix.field = V4L2_FIELD_ANY;
            bool formatSet = false;

            for (const auto pixelFormat : { (juce::uint32) V4L2_PIX_FMT_MJPEG, (juce::uint32) V4L2_PIX_FMT_YUYV })
            {
                format.fmt.pix.pixelformat = pixelFormat;

                // A driver may accept the call and put another pixel format in its place, so
                // success alone does not mean the format was granted.
                if (::ioctl (fd, VIDIOC_S_FMT, &format) == 0 && format.fmt.pix.pixelformat == pixelFormat)
                {
                    formatSet = true;
                    break;
                }
            }

            if (! formatSet)
                return juce::String::fromUTF8 ("Não foi possível abrir a câmera.");

            // The driver may also change the size, so what it answered counts from here on, not
            // what was asked for. The stride can be larger than the width's own bytes.
            width = (int) format.fmt.pix.width;
            height = (int) format.fmt.pix.height;
            pixelFormat = format.fmt.pix.pixelformat;
            stride = (int) format.fmt.pix.bytesperline;

            v4l2_requestbuffers request {};
            request.count = 4;
            request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            request.memory = V4L2_MEMORY_MMAP;

            // The driver writes back how many buffers it granted. With two, one can be filled
            // while the other is converted.
            if (::ioctl (fd, VIDIOC_REQBUFS, &request) != 0 || request.count < 2)
                return juce::String::fromUTF8 ("Não foi possível abrir a câmera.");

            for (juce::uint32 i = 0; i < request.count; ++i)
            {
                v4l2_buffer buffer {};
                buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                buffer.memory = V4L2_MEMORY_MMAP;
                buffer.index = i;

                if (::ioctl (fd, VIDIOC_QUERYBUF, &buffer) != 0)
                    return juce::String::fromUTF8 ("Não foi possível abrir a câmera.");

                void* mapped = ::mmap (nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);

                if (mapped == MAP_FAILED)
                    return juce::String::fromUTF8 ("Não foi possível abrir a câmera.");

                // Recorded before it is queued, so a failure in the next step still gets it
                // unmapped. Pushing in index order lets `run` use the driver's buffer index
                // directly.
                buffers.push_back ({ mapped, buffer.length });

                if (::ioctl (fd, VIDIOC_QBUF, &buffer) != 0)
                    return juce::String::fromUTF8 ("Não foi possível abrir a câmera.");
            }

            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;

            if (::ioctl (fd, VIDIOC_STREAMON, &type) != 0)
                return juce::String::fromUTF8 ("Não foi possível abrir a câmera.");

            // Last, so the thread finds the size, the format and the buffers already set.
            startThread();
            return {};
        }

    private:
        // Returns a picture with pixels of its own, so it outlives the buffer it came from. Data
        // that cannot be decoded as JPEG gives an invalid image, which `run` drops.
        juce::Image convert (const juce::uint8* data, size_t size) const
        {
            if (pixelFormat == V4L2_PIX_FMT_MJPEG)
                return juce::ImageFileFormat::loadFrom (data, size).convertedToFormat (juce::Image::ARGB);

            juce::Image picture (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
            const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < height; ++y)
            {
                const juce::uint8* row = data + (size_t) y * (size_t) stride;

                // Ends at the last whole row received: with a stride of 1280 and 6400 bytes, rows
                // 0 to 4 are converted.
                if ((size_t) (y + 1) * (size_t) stride > size)
                    break;

                for (int x = 0; x + 1 < width; x += 2)
                {
                    // Four bytes hold two neighbouring pixels, each with its own luma but sharing
                    // u and v: x = 2 reads bytes 4 to 7. The colour parts are stored around 128,
                    // which stands for no colour.
                    const int y0 = row[x * 2], u = row[x * 2 + 1] - 128, y1 = row[x * 2 + 2], v = row[x * 2 + 3] - 128;

                    for (int k = 0; k < 2; ++k)
                    {
                        const int luma = k == 0 ? y0 : y1;
                        auto* p = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x + k, y));
                        // With luma 100, u at 0 and v at 50 this gives red 170, green 65 and blue
                        // 100.
                        p->setARGB (255, clampByte (luma + (int) (1.402 * v)), clampByte (luma - (int) (0.344 * u + 0.714 * v)),
                                    clampByte (luma + (int) (1.772 * u)));
                    }
                }
            }

            return picture;
        }

        void run() override
        {
            while (! threadShouldExit())
            {
                pollfd waitFor { fd, POLLIN, 0 };

                // The 100 ms limit lets the thread notice a stop request even when the camera
                // sends nothing.
                if (::poll (&waitFor, 1, 100) <= 0)
                    continue;

                v4l2_buffer buffer {};
                buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                buffer.memory = V4L2_MEMORY_MMAP;

                if (::ioctl (fd, VIDIOC_DQBUF, &buffer) != 0)
                {
                    // EAGAIN only means that no filled buffer is ready. Other errors can repeat at
                    // once, as `poll` may return immediately, so the pause keeps the loop from
                    // spinning.
                    if (errno != EAGAIN)
                        wait (50);

                    continue;
                }

                // Buffers are taken and given back even while frozen, so the stream keeps moving
                // and the first picture afterwards is a recent one. The buffer is queued again
                // only after the conversion, because the driver may then overwrite it.
                if (buffer.index < buffers.size() && ! frozen.load())
                {
                    const auto picture = convert (static_cast<const juce::uint8*> (buffers[buffer.index].first), buffer.bytesused);

                    if (picture.isValid())
                        deliver (picture);
                }

                ::ioctl (fd, VIDIOC_QBUF, &buffer);
            }
        }

        juce::String path;
        int fd = -1, width = 0, height = 0, stride = 0;
        juce::uint32 pixelFormat = 0;
        std::vector<std::pair<void*, size_t>> buffers;
    };
}

//==============================================================================
CameraSource::CameraSource (juce::String deviceName) : name (std::move (deviceName)) {}

CameraSource::~CameraSource() = default;

// There is one place for a listener: a second one replaces the first.
void CameraSource::addListener (Listener* l)
{
    const juce::ScopedLock lock (listenerLock);
    listener = l;
}

// Does nothing if another listener has taken the place since. As `deliver` holds the same lock
// during its call, no call to `l` from another thread is still running when this returns.
void CameraSource::removeListener (Listener* l)
{
    const juce::ScopedLock lock (listenerLock);

    if (listener == l)
        listener = nullptr;
}

// The lock is held while the listener works, so a slow listener delays the camera's thread and
// anyone adding or removing a listener. Without a listener the picture is dropped.
void CameraSource::deliver (const juce::Image& image)
{
    const juce::ScopedLock lock (listenerLock);

    if (listener != nullptr)
        listener->imageReceived (image);
}

juce::String CameraSource::testPatternName() { return juce::String::fromUTF8 ("Câmera de teste"); }

// Affects later listings and openings; a test camera already open keeps running.
void CameraSource::setTestPatternListed (bool listed) { testPatternForced = listed; }

juce::StringArray CameraSource::getAvailableDevices()
{
    juce::StringArray names;

    for (const auto& device : listV4l2Devices())
        names.add (device.name);

    if (testPatternIsListed())
        names.add (testPatternName());

    return names;
}

// Null with a message in `error` on failure; on success with the test pattern, `error` is left as
// it was. While listed, the pattern takes precedence over a device of the same name.
std::unique_ptr<CameraSource> CameraSource::open (const juce::String& deviceName, int maxWidth, int maxHeight, juce::String& error)
{
    if (deviceName == testPatternName() && testPatternIsListed())
        return std::make_unique<TestPatternCamera>();

    for (const auto& device : listV4l2Devices())
    {
        if (device.name != deviceName)
            continue;

        auto camera = std::make_unique<V4l2Camera> (device);
        // If this fails, `camera` is destroyed on return and gives back what `start` had acquired.
        error = camera->start (maxWidth, maxHeight);

        if (error.isEmpty())
            return camera;

        return {};
    }

    error = juce::String::fromUTF8 ("A câmera foi desconectada. Atualize a lista.");
    return {};
}

void CameraSource::openDeviceAsync (const juce::String& deviceName, int, int, int maxWidth, int maxHeight, bool,
                                    OpenCallback done)
{
    // Opening a device can take a moment: the answer always comes later, on the message thread.
    juce::MessageManager::callAsync ([deviceName, maxWidth, maxHeight, done = std::move (done)]
    {
        juce::String error;
        auto camera = open (deviceName, maxWidth, maxHeight, error);

        // The callback becomes the camera's owner, or gets null and the message. With no callback,
        // the camera is closed again when this function ends.
        if (done)
            done (std::move (camera), error);
    });
}

} // namespace solmeastudio
