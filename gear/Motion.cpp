// Poses of either kinematics behind one interface.
#include "Motion.h"

#include <sstream>

#include "ApproximateGear.h"

namespace gear {

const char* KinematicsName(TKinematics Kinematics) {
  return Kinematics == TKinematics::Exact ? "exact" : "approximate";
}

namespace {

std::string AssemblyMessage(const std::string& Loop, double CrankDeg, double Position) {
  std::ostringstream text;
  text << "the gear cannot be assembled at crank angle " << CrankDeg << "°, position "
       << Position << ": the " << Loop << " does not close";
  return text.str();
}

/// The animation's scheme, reported as joints.
class TApproximateMotion final : public TMotion {
 public:
  explicit TApproximateMotion(const TDesign& Design) : FDesign(Design) {}
  void Pose(double CrankDeg, double Position, TJoints& Out) override {
    // The scheme computes with degrees.
    Trigo.Degrees = true;
    TGearPose pose;
    TValveGearFrame frame;
    SolveApproximate(FDesign, static_cast<float>(CrankDeg), static_cast<float>(Position), pose,
                     &frame);
    ApproximateJoints(FDesign, pose, frame, Out);
  }

 private:
  TDesign FDesign;
};

}  // namespace

TAssemblyError::TAssemblyError(const std::string& Loop, double CrankDeg, double Position)
    : std::runtime_error(AssemblyMessage(Loop, CrankDeg, Position)),
      Loop(Loop),
      CrankDeg(CrankDeg),
      Position(Position) {}

std::unique_ptr<TMotion> MakeMotion(TKinematics Kinematics, const TDesign& Design) {
  if (Kinematics == TKinematics::Approximate) {
    if (!IsBuiltIn(Design))
      throw std::invalid_argument("the approximate scheme belongs to the built-in design only");
    return std::make_unique<TApproximateMotion>(Design);
  }
  // The exact solver joins here.
  throw std::invalid_argument("exact kinematics are not available in this build");
}

}  // namespace gear
