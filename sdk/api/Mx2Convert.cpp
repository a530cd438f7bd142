// Handle family: camera parameters and the conversions between depth pixels and world points.
#include "api/ApiCall.h"
#include "api/Conversions.h"
#include "api/RgbResolution.h"

using api::onSession;

namespace {
// Logs which argument was null and returns MX_STATUS_NULL_POINTER. Because it returns plain int, a
// lambda can mix it with the static_cast<int> returns and still have a single return type.
int nullPointer(const char* what) {
    MX_LOG("%s is NULL.\n", what);
    return MX_STATUS_NULL_POINTER;
}
}  // namespace

extern "C" {

// Builds the public parameters from two session queries, the intrinsic matrix and the distortion
// coefficients. For the colour sensor it then rescales them to the resolution the lens reports.
MX_API int Mx2_GetCameraParameters(MxDeviceHandle handle, int session, int32_t sensorType,
                                   MxCameraParameters* params) {
    return onSession(handle, session, [&](BaseSession& s) {
        if (params == nullptr) return nullPointer("params");
        if (sensorType != MX_SENSOR_DEPTH && sensorType != MX_SENSOR_COLOR) {
            MX_LOG("sensorType:%d is invalid.\n", sensorType);
            return static_cast<int>(MX_STATUS_INVALID_SENSOR);
        }
        Matrix3x3 k{};
        // The matrix is logged before rc is checked, so a failed query logs the zero-initialised
        // matrix.
        int rc = s.GetCameraIntrinsic(sensorType, &k);
        const double* m = k.m;
        MX_LOG("sensorType:%d Intrinsic:%8.6f %8.6f %8.6f\t%8.6f %8.6f %8.6f\t%8.6f %8.6f %8.6f\n",
               sensorType, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
        // Every early return happens before *params is assigned, so the caller's record is left
        // unchanged on any failure.
        if (rc != 0) return InterRet2ExternRet(rc);
        DistortionCoefficients d{};
        rc = s.GetCameraDistortion(sensorType, &d);
        const double* c = d.c;
        MX_LOG("sensorType:%d distortion:%8.6f %8.6f %8.6f %8.6f\t%8.6f %8.6f %8.6f %8.6f\n", sensorType,
               c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
        if (rc != 0) return InterRet2ExternRet(rc);
        // The result is assembled in a local and copied out once, at the end.
        MxCameraParameters out{};
        // Read row by row, the 3x3 matrix holds the focal lengths on its diagonal at indexes 0 and
        // 4. The principal point is in the last column at indexes 2 and 5.
        out.fx = m[0];
        out.fy = m[4];
        out.cx = m[2];
        out.cy = m[5];
        // Scaling is applied only when GetLens succeeds and resolutionOfSize recognises the
        // reported width and height. Otherwise the colour parameters stay as the session returned
        // them. The default code of 1920x1080 is then not used for scaling.
        if (sensorType == MX_SENSOR_COLOR) {
            LensRecord lens{};
            lens.type = 2;
            int16_t code = MxRGB_1920_1080;
            if (s.GetLens(&lens) == 0 && api::resolutionOfSize(lens.width, lens.height, &code)) {
                api::scaleColourParameters(&out, code);
            }
        }
        // All eight distortion coefficients are copied, for both sensors.
        for (int i = 0; i < 8; ++i)
            out.distortion[i] = c[i];
        *params = out;
        return static_cast<int>(MX_STATUS_OK);
    });
}

// The rotation is written into *params before the translation is queried. If GetCameraTransfer
// fails, the caller therefore holds the new rotation beside its old translation, and the error
// code is returned.
MX_API int Mx2_GetCameraExtrinsicParameters(MxDeviceHandle handle, int session,
                                            MxCameraExtrinsicParameters* params) {
    return onSession(handle, session, [&](BaseSession& s) {
        if (params == nullptr) return nullPointer("params");
        Matrix3x3 rotation{};
        int rc = s.GetCameraRotation(&rotation);
        if (rc == 0) {
            for (int i = 0; i < 9; ++i)
                params->rotation[i] = rotation.m[i];
            TransferVector translation{};
            rc = s.GetCameraTransfer(&translation);
            if (rc == 0) {
                for (int i = 0; i < 3; ++i)
                    params->translation[i] = translation.t[i];
            }
        }
        // rc is 0 when both queries succeeded, otherwise the code of the first one that failed.
        return InterRet2ExternRet(rc);
    });
}

// Handle and session are ignored and not checked. The conversion uses only the caller's
// parameters, so it works without an open device. count is passed on unchecked.
MX_API int Mx2_ConvertDepthToWorld(MxDeviceHandle, int, const MxDepthVector3* depth, MxVector3f* world,
                                   int32_t count, const MxCameraParameters* params) {
    // Both null arrays share one log text. The params check follows, so a call with everything
    // null reports the arrays.
    if (depth == nullptr || world == nullptr) return nullPointer("depth or world");
    if (params == nullptr) return nullPointer("params");
    return api::depthToWorld(depth, world, count, *params);
}

MX_API int Mx2_ConvertWorldToDepth(MxDeviceHandle, int, const MxVector3f* world, MxDepthVector3* depth,
                                   int32_t count, const MxCameraParameters* params) {
    if (depth == nullptr || world == nullptr) return nullPointer("depth or world");
    if (params == nullptr) return nullPointer("params");
    return api::worldToDepth(world, depth, count, *params);
}

// Argument checks run before the session lookup, so a null frame is reported even when the handle
// is bad.
MX_API int Mx2_ConvertDepthFrameToWorldVector(MxDeviceHandle handle, int session, const MxFrame* depthFrame,
                                              MxVector3f* world) {
    if (world == nullptr) return nullPointer("world");
    if (depthFrame == nullptr) return nullPointer("depthFrame");
    if (depthFrame->pFrameData == nullptr) {
        MX_LOG("depth frame has no data.\n");
        return MX_STATUS_NO_DATA;
    }
    return onSession(handle, session, [&](BaseSession& s) {
        // Holding a shared_ptr copy keeps the table alive for the whole conversion, even if the
        // session replaces or drops its own reference meanwhile.
        const std::shared_ptr<const DepthToWorldTable> table = s.getDepthToWorldTable();
        if (!table) {
            MX_LOG("no depth-to-world table: the stream has not been started.\n");
            // A missing table is reported as MX_STATUS_INVALID_SIZE.
            return static_cast<int>(MX_STATUS_INVALID_SIZE);
        }
        return api::depthFrameToWorld(*table, *depthFrame, world);
    });
}

}  // extern "C"
