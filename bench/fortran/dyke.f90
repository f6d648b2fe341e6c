! Dyke-model interpretation of a magnetic profile: a plain port of the same method.
! MAXPTS, the capacity of the profile and of the solution list, is set when compiling.
program dyke
  use lu
  use report
  implicit none
  integer, parameter :: npw = 10, maxpts = MAXPTS
  double precision, parameter :: rad = 0.01745329231621442d0
  double precision :: totf, inc, str, tol, incr, strr, ince
  double precision :: x0, halfwidth, depth, phase, susc, dip
  double precision :: px(maxpts), pt(maxpts), sol(5, maxpts)
  double precision :: wx(25), wt(25)
  integer :: spans(10), nspan, npts, nsol, i, j, k, l, s, last, m, ios
  character(len=256) :: deckname, repname

  call get_command_argument(1, deckname)
  call get_command_argument(2, repname)
  open (1, file=deckname, status='old', action='read')
  read (1, *) totf, inc, str
  read (1, *) nspan, tol
  read (1, *) (spans(j), j = 1, nspan)
  open (2, file=repname, status='replace', action='write')
  call heading(totf, inc, str, tol)

  incr = rad * inc
  strr = rad * str
  if (inc > 89.5d0) then
    ince = incr
  else
    ince = atan(tan(incr) / cos(strr))
  end if

  npts = 0
  do
    read (1, *, iostat=ios) px(npts + 1), pt(npts + 1)
    if (ios /= 0) exit
    npts = npts + 1
  end do
  close (1)

  do j = 1, nspan
    s = spans(j)
    nsol = 0
    last = npts - (npw - 1) * s
    do k = 1, last
      do l = 1, npw
        wx(l) = px(k + (l - 1) * s)
        wt(l) = pt(k + (l - 1) * s)
      end do
      call window(wx, wt)
      if (depth > 0.0d0 .and. halfwidth > 0.0d0 .and. dip > 0.0d0 .and. dip < 180.0d0) then
        sol(1, nsol) = x0
        sol(2, nsol) = depth
        sol(3, nsol) = dip
        sol(4, nsol) = halfwidth
        sol(5, nsol) = susc
      end if
    end do
    call screen(m)
    call countline(m, s)
    if (m == 0) then
      call putline(2, '')
    else
      do i = 1, m
        call solutionline(sol(:, i), 5)
      end do
    end if
  end do
  close (2)
  write (*, '(a,a)') 'Stop - Program terminated.', char(13)

contains

  subroutine window(x, t)
    double precision, intent(inout) :: x(npw)
    double precision, intent(in) :: t(npw)
    double precision :: a(10, 10), b(10), parity, xref, u, u2, u3, u4, u5, w
    double precision :: q0, pos, e, bigp, bigq, d, z2, z, b2, hw, r2, r1, g, h, theta, delta, rho
    integer :: piv(10), ii, jj, n

    n = npw
    xref = x(5)
    do ii = 1, npw
      x(ii) = x(ii) - xref
    end do
    do ii = 1, npw
      u = x(ii)
      u2 = u * u
      u3 = u2 * u
      u4 = u3 * u
      u5 = u4 * u
      a(ii, 1) = u3 * t(ii)
      a(ii, 2) = u2 * t(ii)
      a(ii, 3) = u * t(ii)
      a(ii, 4) = t(ii)
      a(ii, 5) = u2
      a(ii, 6) = u
      a(ii, 7) = 1.0d0
      a(ii, 8) = u4
      a(ii, 9) = u3
      a(ii, 10) = u5
      b(ii) = -(u4 * t(ii))
      w = t(ii) * t(ii)
      do jj = 1, 10
        a(ii, jj) = a(ii, jj) * w
      end do
      b(ii) = b(ii) * w
    end do
    call lufact(a, npw, n, piv, parity)
    call lusolve(a, npw, n, piv, b)

    q0 = b(8) - b(1) * b(10)
    pos = -(b(1) / 4.0d0)
    x0 = pos
    e = pos * pos
    bigp = (6.0d0 * e - b(2)) * 2.0d0
    bigq = (2.0d0 * e - b(2)) * e * 2.0d0 + (b(2) / 2.0d0) * (b(2) / 2.0d0) - b(4)
    d = bigp * bigp - 16.0d0 * bigq
    depth = d
    if (d < 0.0d0 .or. d /= d) return
    depth = sqrt(d)
    z2 = (depth - bigp) / 8.0d0
    halfwidth = z2
    if (z2 < 0.0d0 .or. z2 /= z2) return
    z = sqrt(z2)
    depth = z
    b2 = (z2 - b(2) / 2.0d0) + 3.0d0 * e
    halfwidth = b2
    if (.not. (b2 > 0.0d0)) return
    hw = sqrt(b2)
    halfwidth = hw
    r2 = (b(5) - b(2) * q0) - b(3) * b(10)
    r1 = (b(6) - b(3) * q0) - b(4) * b(10)
    g = r2 / hw
    h = (2.0d0 * hw * pos * g + r1) / (2.0d0 * hw * z)
    theta = atan2(g, h)
    phase = theta
    delta = 2.0d0 * ince - theta
    dip = delta
    rho = sin(incr) / sin(ince)
    susc = g / ((((sin(theta) * sin(delta)) * totf) * rho) * rho * 4.0d0)
    dip = delta / rad
    if (dip < 0.0d0 .or. dip > 180.0d0 .or. dip /= dip) return
    x0 = xref + pos
    phase = theta / rad
    ! A zero divisor or an invalid operation above leaves the window without an estimate.
    if (.not. (finite(x0) .and. finite(depth) .and. finite(halfwidth) .and. finite(dip) .and. &
               finite(susc) .and. finite(phase))) then
      depth = -1.0d0
      return
    end if
    nsol = nsol + 1
  end subroutine window

  logical function finite(v)
    double precision, intent(in) :: v
    finite = abs(v) <= huge(v)
  end function finite

  subroutine screen(m)
    integer, intent(out) :: m
    double precision :: px0, pdepth
    logical :: pending
    integer :: ii
    m = 0
    pending = .true.
    px0 = sol(1, 1)
    pdepth = sol(2, 1)
    do ii = 2, nsol
      if (abs(sol(1, ii) - px0) < tol .and. abs(sol(2, ii) - pdepth) < tol) then
        if (pending) then
          m = m + 1
          sol(:, m) = sol(:, ii - 1)
          pending = .false.
        end if
        px0 = sol(1, ii)
        pdepth = sol(2, ii)
        m = m + 1
        sol(:, m) = sol(:, ii)
      else
        pending = .true.
        px0 = sol(1, ii)
        pdepth = sol(2, ii)
      end if
    end do
  end subroutine screen

end program dyke
