#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

/** Test signals with known spectra, made independently of the engine's own FFT. */
namespace tonvo::test::signals
{
    inline std::vector<float> sine (double hz, double amplitude, double rate, std::size_t length, double phase = 0.0)
    {
        std::vector<float> out (length);

        for (std::size_t i = 0; i < length; ++i)
            out[i] = (float) (amplitude * std::sin (2.0 * std::numbers::pi * hz * (double) i / rate + phase));

        return out;
    }

    /** A sawtooth made of its harmonics below topHz (amplitude 1/h each), so nothing aliases. */
    inline std::vector<float> sawtooth (double hz, double amplitude, double rate, std::size_t length, double topHz)
    {
        std::vector<double> sum (length, 0.0);

        for (int h = 1; h * hz < topHz; ++h)
            for (std::size_t i = 0; i < length; ++i)
                sum[i] += std::sin (2.0 * std::numbers::pi * h * hz * (double) i / rate) / h;

        std::vector<float> out (length);

        for (std::size_t i = 0; i < length; ++i)
            out[i] = (float) (amplitude * sum[i]);

        return out;
    }

    /** Gaussian white noise of the given RMS. */
    inline std::vector<float> whiteNoise (std::size_t length, double rms, std::uint32_t seed)
    {
        std::mt19937 generator (seed);
        std::normal_distribution<double> normal (0.0, rms);
        std::vector<float> out (length);

        for (auto& x : out)
            x = (float) normal (generator);

        return out;
    }

    /** A plain recursive radix-2 FFT in double precision (the size must be a power of two). */
    inline void referenceFft (std::vector<std::complex<double>>& x, bool inverse)
    {
        const std::size_t n = x.size();

        if (n < 2)
            return;

        std::vector<std::complex<double>> even (n / 2), odd (n / 2);

        for (std::size_t i = 0; i < n / 2; ++i)
        {
            even[i] = x[2 * i];
            odd[i] = x[2 * i + 1];
        }

        referenceFft (even, inverse);
        referenceFft (odd, inverse);

        const double sign = inverse ? 1.0 : -1.0;

        for (std::size_t k = 0; k < n / 2; ++k)
        {
            const auto t = std::polar (1.0, sign * 2.0 * std::numbers::pi * (double) k / (double) n) * odd[k];
            x[k] = even[k] + t;
            x[k + n / 2] = even[k] - t;
        }
    }

    /** Periodic noise of 2^log2Length samples whose power density falls as 1 / f^exponent
        (0 white, 1 pink) from lowHz up, with random phases, scaled to the given RMS. */
    inline std::vector<float> colouredNoise (int log2Length, double exponent, double lowHz, double rate, double rms, std::uint32_t seed)
    {
        const std::size_t n = std::size_t (1) << log2Length;
        std::mt19937 generator (seed);
        std::uniform_real_distribution<double> phase (0.0, 2.0 * std::numbers::pi);
        std::vector<std::complex<double>> spectrum (n);

        for (std::size_t k = 1; k < n / 2; ++k)
        {
            const double f = (double) k * rate / (double) n;

            if (f < lowHz)
                continue;

            spectrum[k] = std::polar (std::pow (f, -0.5 * exponent), phase (generator));
            spectrum[n - k] = std::conj (spectrum[k]);
        }

        referenceFft (spectrum, true);

        double power = 0.0;

        for (const auto& c : spectrum)
            power += c.real() * c.real();

        const double gain = rms / std::sqrt (power / (double) n);
        std::vector<float> out (n);

        for (std::size_t i = 0; i < n; ++i)
            out[i] = (float) (spectrum[i].real() * gain);

        return out;
    }

    inline std::vector<float> scaled (const std::vector<float>& x, float gain)
    {
        std::vector<float> out (x);

        for (auto& v : out)
            v *= gain;

        return out;
    }
}
